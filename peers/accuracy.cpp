/*
 * Runs the audit in parallel processes and folds their counts into one table. RunAccuracy starts
 * the workers, and each one judges its own contiguous share of every set through AuditSlice. A
 * worker sends its tallies as JSON down its own pipe and exits; the parent drains the pipes, reaps
 * the workers, then parses and merges the parts in worker order. The JSON functions are thus the
 * format between the processes, so both directions must use the same keys. Progress travels
 * separately, through counters in shared memory.
 */
#include "peers/accuracy.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/process.h"

namespace fpbench::peers {

// Each call raises count and exactly one of the four verdict counts; one_off_at_ties is a subset
// of one_off. An exact verdict returns early, so past the switch example must point at the slot
// for its kind of miss. A new verdict has to set it or return as well.
void AuditTally::Add(const fpbench::Operand& value, const char* text, const Judgement& judgement) {
  ++count;
  MissExample* example = nullptr;
  switch (judgement.verdict) {
    case Verdict::kExact: ++exact; return;
    case Verdict::kOneOff:
      ++one_off;
      if (judgement.at_tie) ++one_off_at_ties;
      example = &one_off_example;
      break;
    case Verdict::kFurtherOff: ++further_off; example = &further_off_example; break;
    case Verdict::kNoNumber: ++no_number; example = &no_number_example; break;
  }
  if (judgement.error_units > max_error_units) max_error_units = judgement.error_units;
  // The first miss of each kind is kept, and ValueText is called just for that one.
  if (!example->present) *example = {true, ValueText(value), text, judgement.reference, judgement.error_units};
}

// An example already held wins over the other tally's. Merged in worker order, the result keeps
// the miss that comes earliest in the set, as a single pass would.
void AuditTally::Merge(const AuditTally& other) {
  count += other.count;
  exact += other.exact;
  one_off += other.one_off;
  one_off_at_ties += other.one_off_at_ties;
  further_off += other.further_off;
  no_number += other.no_number;
  if (other.max_error_units > max_error_units) max_error_units = other.max_error_units;
  if (!one_off_example.present) one_off_example = other.one_off_example;
  if (!further_off_example.present) further_off_example = other.further_off_example;
  if (!no_number_example.present) no_number_example = other.no_number_example;
}

// The JSON library finds these functions by argument-dependent lookup, so they must stay in the
// namespace of their types. An absent example is written as null, which from_json turns back into
// present = false.
void to_json(nlohmann::json& json, const MissExample& example) {
  if (!example.present) {
    json = nullptr;
    return;
  }
  json = {{"value", example.value}, {"text", example.text}, {"reference", example.reference},
          {"error_units", example.error_units}};
}

void from_json(const nlohmann::json& json, MissExample& example) {
  // The reset comes before the null test so that a reused object keeps nothing of an earlier
  // example.
  example = {};
  if (json.is_null()) return;
  example.present = true;
  json.at("value").get_to(example.value);
  json.at("text").get_to(example.text);
  json.at("reference").get_to(example.reference);
  json.at("error_units").get_to(example.error_units);
}

void to_json(nlohmann::json& json, const AuditTally& tally) {
  json = {{"count", tally.count},
          {"exact", tally.exact},
          {"one_off", tally.one_off},
          {"one_off_at_ties", tally.one_off_at_ties},
          {"further_off", tally.further_off},
          {"no_number", tally.no_number},
          {"max_error_units", tally.max_error_units},
          {"one_off_example", tally.one_off_example},
          {"further_off_example", tally.further_off_example},
          {"no_number_example", tally.no_number_example}};
}

// at() throws on a missing key, so a field added to to_json but misspelt here fails loudly instead
// of staying zero.
void from_json(const nlohmann::json& json, AuditTally& tally) {
  json.at("count").get_to(tally.count);
  json.at("exact").get_to(tally.exact);
  json.at("one_off").get_to(tally.one_off);
  json.at("one_off_at_ties").get_to(tally.one_off_at_ties);
  json.at("further_off").get_to(tally.further_off);
  json.at("no_number").get_to(tally.no_number);
  json.at("max_error_units").get_to(tally.max_error_units);
  json.at("one_off_example").get_to(tally.one_off_example);
  json.at("further_off_example").get_to(tally.further_off_example);
  json.at("no_number_example").get_to(tally.no_number_example);
}

AuditTallies AuditSlice(const std::vector<AuditRow>& rows, const std::vector<ValueSet>& sets, double begin,
                        double end, uint64_t* progress) {
  AuditTallies tallies(rows.size(), std::vector<AuditTally>(sets.size()));
  DecimalAudit audit;
  for (size_t s = 0; s < sets.size(); ++s) {
    const std::vector<fpbench::Operand>& values = sets[s].values;
    // Truncating the same fraction for one slice's end and the next one's begin leaves no gap and
    // no overlap. With 10 values and 3 workers the slices are [0, 3), [3, 6) and [6, 10).
    const size_t first = static_cast<size_t>(begin * values.size());
    const size_t last = static_cast<size_t>(end * values.size());
    for (size_t i = first; i < last; ++i) {
      for (size_t r = 0; r < rows.size(); ++r) {
        // The text is judged and tallied before the next conversion, which may overwrite a buffer
        // that the converters share.
        const char* text = ConvertOnce(*rows[r].converter, values[i]);
        tallies[r][s].Add(values[i], text, audit.Judge(values[i], text, rows[r].precision));
      }
      // This is the counter's sole writer, so a plain read followed by an atomic store is enough.
      // It rises once per value, after all rows, which matches how RunAccuracy counts its total.
      if (progress) __atomic_store_n(progress, *progress + 1, __ATOMIC_RELAXED);
    }
  }
  return tallies;
}

namespace {

bool WriteAll(int fd, const std::string& data) {
  size_t written = 0;
  while (written < data.size()) {
    // write may take fewer bytes than offered, so the loop goes on from the first unwritten byte.
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

AuditTallies RunAccuracy(const std::vector<AuditRow>& rows, const std::vector<ValueSet>& sets, int workers,
                         bool show_progress) {
  uint64_t total = 0;
  for (const ValueSet& set : sets) total += set.values.size();
  // One progress counter per worker, shared with the parent.
  void* shared = mmap(nullptr, sizeof(uint64_t) * workers, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("no shared memory for the progress counters");
  uint64_t* progress = static_cast<uint64_t*>(shared);

  // Workers end with the program however it ends; those started before a
  // failure to start the next are ended here.
  std::vector<pid_t> children;
  std::vector<int> pipes;
  // Undoes a partial start and throws, so it does not return to the loop. The errno text is taken
  // first because the cleanup calls may change errno. Workers are numbered from 1: with two of 8
  // running, the message names worker 3 of 8.
  auto fail_to_start = [&](const char* what) {
    const std::string reason = std::strerror(errno);
    EndWorkers(children.data(), children.size());
    for (int fd : pipes) close(fd);
    munmap(shared, sizeof(uint64_t) * workers);
    throw std::runtime_error(std::string(what) + " for worker " + std::to_string(children.size() + 1) + " of " +
                             std::to_string(workers) + ": " + reason);
  };
  // Flushed before the processes split, so that no child inherits a copy of pending output.
  std::fflush(nullptr);
  for (int w = 0; w < workers; ++w) {
    int fds[2];
    if (pipe(fds) != 0) fail_to_start("no pipe");
    progress[w] = 0;
    const pid_t child = StartWorker();
    if (child < 0) {
      // This pipe is not yet in the pipes list, so both ends are closed here. errno is put back
      // afterwards because fail_to_start reads it.
      const int error = errno;
      close(fds[0]);
      close(fds[1]);
      errno = error;
      fail_to_start("could not start a process");
    }
    if (child == 0) {
      close(fds[0]);
      const AuditTallies tallies =
          AuditSlice(rows, sets, static_cast<double>(w) / workers, static_cast<double>(w + 1) / workers, &progress[w]);
      // _exit skips the exit handlers and stdio flushing inherited from the parent. Status 0 tells
      // the parent that the whole JSON text was written.
      _exit(WriteAll(fds[1], nlohmann::json(tallies).dump()) ? 0 : 1);
    }
    // Must happen before the next worker starts. A read reports end of data once no process holds
    // a write end, and a later worker would otherwise inherit this one.
    close(fds[1]);
    children.push_back(child);
    pipes.push_back(fds[0]);
  }

  // Drain every pipe as it fills, so no worker waits on a full one.
  std::vector<std::string> outputs(workers);
  std::vector<pollfd> open_pipes;
  for (int w = 0; w < workers; ++w) open_pipes.push_back({pipes[w], POLLIN, 0});
  size_t still_open = open_pipes.size();
  while (still_open > 0) {
    // Workers write just once, at their end, so the 250 ms timeout is what keeps the progress line
    // moving in between.
    poll(open_pipes.data(), open_pipes.size(), 250);
    for (int w = 0; w < workers; ++w) {
      // A hang-up can arrive while data is still in the pipe, so it leads to a read as well; the
      // pipe counts as finished when read returns no more bytes.
      if (open_pipes[w].fd < 0 || !(open_pipes[w].revents & (POLLIN | POLLHUP))) continue;
      char chunk[65536];
      const ssize_t n = read(open_pipes[w].fd, chunk, sizeof chunk);
      if (n > 0) {
        outputs[w].append(chunk, static_cast<size_t>(n));
      } else {
        close(open_pipes[w].fd);
        // poll ignores negative descriptors, so the entry can stay and the indices still match the
        // workers.
        open_pipes[w].fd = -1;
        --still_open;
      }
    }
    if (show_progress) {
      uint64_t done = 0;
      for (int w = 0; w < workers; ++w) done += __atomic_load_n(&progress[w], __ATOMIC_RELAXED);
      std::fprintf(stderr, "\raccuracy: %3d%% of %llu values, %d processes ", static_cast<int>(100 * done / total),
                   static_cast<unsigned long long>(total), workers);
    }
  }
  if (show_progress) std::fprintf(stderr, "\r%60s\r", "");
  munmap(shared, sizeof(uint64_t) * workers);

  // Every worker is reaped before any failure is reported.
  std::vector<int> statuses(workers);
  // Without the retry after an interrupting signal, the status would keep its initial 0, which
  // reads as a clean exit.
  for (int w = 0; w < workers; ++w)
    while (waitpid(children[w], &statuses[w], 0) < 0 && errno == EINTR) {
    }
  AuditTallies merged(rows.size(), std::vector<AuditTally>(sets.size()));
  for (int w = 0; w < workers; ++w) {
    if (!WIFEXITED(statuses[w]) || WEXITSTATUS(statuses[w]) != 0)
      throw std::runtime_error("worker process " + std::to_string(w) + " failed");
    // Parsed after the status check, so a text cut short by a failed write is not read. The part
    // has the shape of merged because the worker sized it from the same rows and sets.
    const AuditTallies part = nlohmann::json::parse(outputs[w]).get<AuditTallies>();
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t s = 0; s < sets.size(); ++s) merged[r][s].Merge(part[r][s]);
  }
  return merged;
}

}  // namespace fpbench::peers
