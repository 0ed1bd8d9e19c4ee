// The shipped content: how long each gameplay scene takes to load (with its level started), and what one
// frame of the heaviest fight costs with every enemy awake. Goals: a load under 50 ms, a frame under 1 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "core/MyGameConstants.h"
#include "core/Scenes.h"
#include "framework/FPSPlayer.h"
#include "framework/NavGraph.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/scene_loader.h"
#include "platform/services.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

struct Game {
    cf::Engine engine;
    Game() {
        std::string error;
        if (!cf::loadContent(engine, CINDER_CONTENT_DIR, kSceneCount, error)) cf::logLine(error);
        cf::installHeadlessServices(engine, {});
        engine.loadSceneNow(1);  // the wallet and the sound manager, as in play
    }
};

// Scene 2 or 5 with level or mission N: range(0) is the scene, range(1) the number.
void BM_SceneLoad(benchmark::State& state) {
    Game g;
    const int scene = int(state.range(0));
    cf::prefs().setInt(MyGameConstants::currentLevel, int(state.range(1)));
    for (auto _ : state) {
        if (!g.engine.loadSceneNow(scene)) state.SkipWithError("the scene did not load");
    }
    state.counters["entities"] = double(g.engine.entityCount());
}
BENCHMARK(BM_SceneLoad)
    ->Args({3, 0})
    ->Args({2, 1})
    ->Args({2, 25})
    ->Args({5, 1})
    ->Args({5, 25})
    ->Unit(benchmark::kMillisecond);

// The first load in a fresh engine, files read and checked from disk: what a player waits for.
void BM_SceneLoadCold(benchmark::State& state) {
    const int scene = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            Game g;
            cf::prefs().setInt(MyGameConstants::currentLevel, 25);
            state.ResumeTiming();
            if (!g.engine.loadSceneNow(scene)) state.SkipWithError("the scene did not load");
            state.PauseTiming();
            g.engine.shutdown();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SceneLoadCold)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

// Mission 25 (the most enemies and turrets), its enemies awake and fighting an invulnerable player.
void BM_HeaviestFightFrame(benchmark::State& state) {
    Game g;
    cf::prefs().setInt(MyGameConstants::currentLevel, 25);
    g.engine.loadSceneNow(5);
    for (int i = 0; i < 150; ++i) g.engine.frame(kDt);  // the loading screen, the objective dialog opens
    if (auto* gsh = Gameplay_Script_Handler::gsh.get()) gsh->Ok_dailoug_pressed();
    for (int i = 0; i < 400; ++i) {  // the enemies wake 1 s later and close in
        if (auto* p = FPSPlayer::fps_script.get()) p->invulnerable = true;
        g.engine.frame(kDt);
    }
    for (auto _ : state) {
        if (auto* p = FPSPlayer::fps_script.get()) p->invulnerable = true;
        g.engine.frame(kDt);
    }
    state.counters["entities"] = double(g.engine.entityCount());
}
BENCHMARK(BM_HeaviestFightFrame)->Unit(benchmark::kMicrosecond);

// Building the winter set's navigation graph (the first path query after the set comes on) and one path
// across it.
void BM_NavGraphBuild(benchmark::State& state) {
    Game g;
    cf::prefs().setInt(MyGameConstants::currentLevel, 1);
    g.engine.loadSceneNow(2);
    g.engine.frame(kDt);
    NavGraph* graph = nullptr;
    if (cf::Entity* set = g.engine.find("/Environment/WinterIsComing")) graph = set->get<NavGraph>();
    if (!graph) {
        state.SkipWithError("no navigation graph on the winter set");
        return;
    }
    const glm::vec3 c = graph->entity().position();
    for (auto _ : state) {
        graph->Rebuild();
        benchmark::DoNotOptimize(graph->findPath(c + glm::vec3(-80, 0, -80), c + glm::vec3(80, 0, 80)));
    }
    state.counters["cells"] = double(graph->columns() * graph->rows());
}
BENCHMARK(BM_NavGraphBuild)->Unit(benchmark::kMillisecond);

}  // namespace
