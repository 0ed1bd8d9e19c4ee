#pragma once
// The headless platform in one place: every service the game reaches, installed on an engine in the order
// their frame hooks must run. The program and the scenario runner both call this, so a scenario plays on
// exactly what a headless run has.
//
//   Trace trace(traceFile, keepInMemory);     // owned by the caller: it must outlive the engine's systems
//   Engine engine;
//   installHeadlessServices(engine, {.saveDir = dir});
#include <filesystem>

#include "platform/ads.h"
#include "platform/device.h"
#include "platform/engine.h"

namespace cf {

struct ServiceOptions {
    // Where the saved store (kPrefsFileName) and the analytics event file live. Empty: the store lives in
    // memory only and no analytics file is written (tests).
    std::filesystem::path saveDir;
    // Links the simulated ad network hands out; they belong to the build, not to the code.
    AdSettings ads;
    // The desktop set (platform/desktop/desktop.h) installs the same services with a desktop device.
    Device::Mode device = Device::Mode::Headless;
    // Where full-screen movies are looked for; empty: any plain file name plays.
    std::filesystem::path movieFolder;
};

void installHeadlessServices(Engine& engine, const ServiceOptions& options);

}  // namespace cf
