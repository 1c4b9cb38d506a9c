/*
 * Holds the table of type and precision pairs and turns a user's lists into a choice from it. The
 * widest digit counts, the accepted precisions and the selected cells are all derived from
 * GridCells, so a cell added there reaches them without further edits. Type names are checked
 * against kRealTypes instead. Throughout, digits 0 stands for the shortest text and an empty list
 * in a selection means no restriction.
 */
#include "peers/cells.h"

#include <fnmatch.h>

#include <algorithm>

namespace fpbench::peers {

using fpbench::RealType;

// The order here is the order SelectCells returns. At least one cell must have digits 0, since
// ParseDigits relies on 0 being the smallest precision.
std::vector<Cell> GridCells() {
  return {{RealType::kReal4, 7},  {RealType::kReal4, 9},  {RealType::kReal4, 0},  {RealType::kReal8, 7},
          {RealType::kReal8, 15}, {RealType::kReal8, 17}, {RealType::kReal8, 0},  {RealType::kReal10, 7},
          {RealType::kReal10, 15}, {RealType::kReal10, 17}, {RealType::kReal10, 19}, {RealType::kReal10, 0}};
}

int WidestDigits(RealType type) {
  // Shortest cells carry 0 and so cannot win: REAL8 has 7, 15, 17 and 0, which gives 17.
  int widest = 0;
  for (const Cell& cell : GridCells())
    if (cell.type == type) widest = std::max(widest, cell.digits);
  return widest;
}

std::string DigitsName(int digits) { return digits == 0 ? "shortest" : std::to_string(digits); }

std::string CellName(const Cell& cell) {
  return std::string(fpbench::RealTypeName(cell.type)) + ", " +
         (cell.shortest() ? "shortest" : std::to_string(cell.digits) + " digits");
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // After a trailing comma start equals the text's size, which substr accepts and answers with
    // an empty item. "7," gives "7" and "", and an empty text gives one empty item.
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// Names must match exactly, case included. Repeats are dropped, and items read before a bad one
// stay in the output list.
bool ParseTypes(const std::string& text, std::vector<RealType>* types, std::string* error) {
  for (const std::string& item : SplitList(text)) {
    bool found = false;
    for (RealType type : fpbench::kRealTypes) {
      if (item != fpbench::RealTypeName(type)) continue;
      if (std::find(types->begin(), types->end(), type) == types->end()) types->push_back(type);
      found = true;
    }
    if (!found) {
      *error = "unknown type '" + item + "'; the types are real4, real8, real10";
      return false;
    }
  }
  return true;
}

bool ParseDigits(const std::string& text, std::vector<int>* digits, std::string* error) {
  std::vector<int> valid;
  for (const Cell& cell : GridCells())
    if (std::find(valid.begin(), valid.end(), cell.digits) == valid.end()) valid.push_back(cell.digits);
  std::sort(valid.begin(), valid.end());
  // Sorting gives 0 7 9 15 17 19; moving the first to the back gives 7 9 15 17 19 0, the order in
  // which the error message lists them.
  std::rotate(valid.begin(), valid.begin() + 1, valid.end());  // shortest (0) last
  for (const std::string& item : SplitList(text)) {
    // -1 marks an item that is no number. The limit of two digits keeps stoi within range; "07"
    // reads as 7, and "0" means the same as "shortest".
    int d = -1;
    if (item == "shortest") {
      d = 0;
    } else if (!item.empty() && item.size() <= 2 && std::all_of(item.begin(), item.end(), ::isdigit)) {
      d = std::stoi(item);
    }
    if (d < 0 || std::find(valid.begin(), valid.end(), d) == valid.end()) {
      *error = "unknown precision '" + item + "'; the grid's precisions are";
      for (int v : valid) *error += " " + DigitsName(v);
      return false;
    }
    if (std::find(digits->begin(), digits->end(), d) == digits->end()) digits->push_back(d);
  }
  return true;
}

// A cell must pass both lists. Values valid on their own can still select nothing, such as real4
// with 17 digits.
std::vector<Cell> SelectCells(const Selection& selection) {
  std::vector<Cell> cells;
  for (const Cell& cell : GridCells()) {
    const bool type_chosen = selection.types.empty() ||
                             std::find(selection.types.begin(), selection.types.end(), cell.type) != selection.types.end();
    const bool digits_chosen = selection.digits.empty() || std::find(selection.digits.begin(), selection.digits.end(),
                                                                     cell.digits) != selection.digits.end();
    if (type_chosen && digits_chosen) cells.push_back(cell);
  }
  return cells;
}

bool MatchesAny(const std::vector<std::string>& items, const std::string& name) {
  if (items.empty()) return true;
  for (const std::string& item : items)
    if (fnmatch(item.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

}  // namespace fpbench::peers
