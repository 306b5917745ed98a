// The state of one run, grouped by the part of the program that owns it and
// named as the program's routines speak of it. A restart discards the whole
// object and builds a fresh one; tests build as many as they like.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "app/flow.hpp"
#include "console/console.hpp"
#include "store/record_store.hpp"

namespace quire {

enum class ViewMode : std::uint8_t { NoView, HitView, AllView };

struct Program {
  Program(console::Host& host, std::filesystem::path directory)
      : console(host), directory(std::move(directory)) {}

  console::Console console;
  // Where data-file names are looked up and listed: the current directory.
  std::filesystem::path directory;

  struct Store {
    store::RecordStore records;
    store::HitList hits;
    std::int16_t totalRecords = 0;
    std::int16_t hitCount = 0;
    std::string dataFileName;
  } store;

  struct Loader {
    bool fileChoicePending = false;
    bool carryLinePending = false;
  } loader;

  struct Frame {
    std::string statusText;
    std::string promptText;
    std::string fileNameField;
  } frame;

  struct Keys {
    std::string lastKey;
  } keys;

  struct Search {
    std::string searchText;
    std::int16_t searchHits = 0;
    std::int16_t nextHitSlot = 0;
  } search;

  struct Viewer {
    ViewMode viewMode = ViewMode::NoView;
    std::int16_t viewPosition = 0;
    std::int16_t viewCount = 0;
    bool firstPagePending = false;
  } viewer;

  struct Errors {
    bool installed = false;
    bool active = false;
    int failurePlace = 0;
  } errors;
};

using Next = app::Next<Program>;
using Unwind = app::Unwind<Program>;
using Step = Next::Step;

// Leaves the work under way for good and goes on at `step`.
[[noreturn]] inline void GoTo(Step step) {
  throw Unwind{Next::run(step)};
}

}  // namespace quire
