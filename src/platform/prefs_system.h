#pragma once
// The saved-preferences store as part of the frame: commit at the end of every frame that wrote, full
// sync at every scene load and on quit. Game code reaches the store through prefs().
#include <filesystem>

#include "platform/engine.h"
#include "platform/prefs.h"

namespace cf {

class PrefsSystem : public System {
  public:
    explicit PrefsSystem(const std::filesystem::path& file);
    ~PrefsSystem() override;
    PrefsStore& store() { return store_; }
    void onEndOfFrame() override { store_.commit(); }
    void onSceneLoaded(int) override { store_.syncFully(); }
    void onQuit() override { store_.syncFully(); }
    // A program sent to the background may be killed without another frame.
    void onApplicationPause(bool paused) override {
        if (paused) store_.syncFully();
    }

  private:
    PrefsStore store_;
};

// The installed store; with none installed (unit tests), a store that lives in memory only.
PrefsStore& prefs();

}  // namespace cf
