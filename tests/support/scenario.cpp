// The scenario harness: a private temporary directory per run, the real
// start-up and dispatcher, and a scripted host.
#include "support/scenario.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "top/routines.hpp"

namespace quire::testing {

// Keys with no condition of their own are held until the program waits for a key with nothing else
// to do, so scripts react to screens the way a user would.
Scenario::Scenario() {
  host.keysWaitForIdle(true);
}

// The program goes before its directory does.
Scenario::~Scenario() {
  // directory_ is declared after program, so without this reset the directory would be destroyed
  // before the program.
  program.reset();
}

void Scenario::file(const std::string& name, std::string_view bytes) const {
  std::ofstream out(directory_.At(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<int> Scenario::run() {
  std::optional<int> status;
  try {
    status = top::RunProgram(program, [this] {
      ++starts_;
      // Called once per start, restarts included, so every run gets the same host, directory and
      // devices.
      auto run = std::make_unique<Program>(host, directory_.path(), top::Routines(),
                                           Devices{*printerInUse_, outputFiles});
      // As main() does: the named file belongs to the first run only.
      if (starts_ == 1 && commandLineFile) {
        run->loader.namedFile = directory_.path() / *commandLineFile;
      }
      return run;
    });
  } catch (const ScriptEnd&) {
    // The program was left waiting for a key the script could never deliver; that counts as no
    // exit status, not an error.
    status.reset();
  }
  if (!expectLeftovers_ && host.queued() != 0) {
    ADD_FAILURE() << host.queued() << " script item(s) (keys or checks) were never consumed; "
                  << (status ? "the program ended with status " + std::to_string(*status)
                             : std::string("the program was left waiting"));
  }
  return status;
}

ScriptedHost::Condition Scenario::modelShows(int row, std::string text, console::Grid* seen) const {
  return [this, row, text = std::move(text), seen](const ScriptedHost&) {
    // False while no program exists yet, as before the first start.
    if (!program || rowText(program->console.grid(), row).find(text) == std::string::npos) {
      return false;
    }
    if (seen != nullptr) {
      *seen = program->console.grid();
    }
    return true;
  };
}

std::string Scenario::row(int r) const {
  return rowText(program->console.grid(), r);
}

std::string Scenario::text(int r, int first, int last) const {
  return rowText(program->console.grid(), r, first, last);
}

const console::Cell& Scenario::cell(int r, int c) const {
  return program->console.grid().at(r, c);
}

void SetHits(Program& p, const std::vector<std::int16_t>& hits, std::int16_t after) {
  int slot = 1;
  for (const std::int16_t record : hits) {
    // Slots are 1-based: hits {3, 7} fill slots 1 and 2, slot 3 gets `after`, and hitCount becomes
    // 2.
    p.store.hits.Set(slot++, record);
  }
  // A full list has no slot behind its last hit, so `after` is dropped.
  if (slot <= store::MaxRecords) {
    p.store.hits.Set(slot, after);
  }
  p.store.hitCount = static_cast<std::int16_t>(hits.size());
  p.search.searchHits = p.store.hitCount;
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace quire::testing
