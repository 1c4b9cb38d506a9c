// The grid of fpbench-peers: one cell per operand type and precision, each
// timed and audited with the converters that write that type at that
// precision, and the choice of cells, sets and converters a user makes.
#pragma once

#include <string>
#include <vector>

#include "contestants/catalogue.h"

namespace fpbench::peers {

// A type and a precision: `digits` significant digits, or with digits 0
// the shortest text that reads back as the value.
struct Cell {
  fpbench::RealType type;
  int digits;
  bool shortest() const { return digits == 0; }
  bool operator==(const Cell&) const = default;
};

// REAL4 at 7 and 9 digits (9 always read back as the value), REAL8 at 7,
// 15 and 17 (15 survive a trip through the type, 17 always read back),
// REAL10 at 7, 15, 17 and 19 (the most float$ writes), and each type's
// shortest text.
std::vector<Cell> GridCells();

// The widest precision of a type in the grid, and the largest digit count
// of its digit-count sets: 9, 17, 19.
int WidestDigits(fpbench::RealType type);

// "real8, 17 digits", "real10, shortest".
std::string CellName(const Cell& cell);
// "17" or "shortest", as --digits spells it.
std::string DigitsName(int digits);

// The user's choice: empty lists take everything.
struct Selection {
  std::vector<fpbench::RealType> types;
  std::vector<int> digits;             // 0 for shortest
  std::vector<std::string> sets;       // names or patterns
  std::vector<std::string> converters;  // names, labels or patterns
};

// Splits "a,b,c" at the commas; an empty item is kept so that it is refused.
std::vector<std::string> SplitList(const std::string& text);

// Reads --types and --digits; false with a message naming the valid
// spellings for an item that is none.
bool ParseTypes(const std::string& text, std::vector<fpbench::RealType>* types, std::string* error);
bool ParseDigits(const std::string& text, std::vector<int>* digits, std::string* error);

// The grid's cells the selection keeps, in the grid's order.
std::vector<Cell> SelectCells(const Selection& selection);

// Whether `name` matches one item of a --sets or --converters list: the
// item itself (ASCII case aside) or a shell pattern ("float$*", "*digits").
bool MatchesAny(const std::vector<std::string>& items, const std::string& name);

}  // namespace fpbench::peers
