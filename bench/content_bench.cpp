// The shipped content: how long each gameplay scene takes to load (with its level started), and what one
// frame of the heaviest fight costs with every enemy awake. Goals: a load under 50 ms, a frame under 1 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "core/MyGameConstants.h"
#include "core/Scenes.h"
#include "framework/FPSPlayer.h"
#include "framework/NavMesh.h"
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

// The navigation mesh of each shipped level (levels mode), built whole from the level's scenery as at its
// load; one core, as every benchmark here.
NavMesh* levelMesh(Game& g, int level) {
    cf::prefs().setInt(MyGameConstants::currentLevel, level);
    g.engine.loadSceneNow(2);
    g.engine.frame(kDt);
    const auto meshes = NavMesh::enabledMeshes();
    return meshes.empty() ? nullptr : meshes.front();
}

void BM_NavMeshBuild(benchmark::State& state) {
    Game g;
    NavMesh* mesh = levelMesh(g, int(state.range(0)));
    if (!mesh) {
        state.SkipWithError("no navigation mesh in the level");
        return;
    }
    for (auto _ : state) {
        mesh->Rebuild();
        mesh->refresh();
    }
    const NavMesh::Figures f = mesh->figures();
    state.counters["tiles"] = f.tiles;
    state.counters["polygons"] = f.polygons;
}
BENCHMARK(BM_NavMeshBuild)->DenseRange(1, 25)->Unit(benchmark::kMillisecond);

// The longest way across the level with the most polygons (found before the timing among points 10 m
// apart on the mesh): one path query, corners and all.
void BM_NavMeshLongestPath(benchmark::State& state) {
    Game g;
    int largest = 1, most = -1;
    for (int n = 1; n <= 25; ++n) {
        if (NavMesh* m = levelMesh(g, n); m && m->figures().polygons > most) {
            most = m->figures().polygons;
            largest = n;
        }
    }
    NavMesh* mesh = levelMesh(g, largest);
    if (!mesh) {
        state.SkipWithError("no navigation mesh");
        return;
    }
    const glm::vec3 c = mesh->entity().position();
    std::vector<glm::vec3> points;
    for (float x = -mesh->size.x / 2; x <= mesh->size.x / 2; x += 10) {
        for (float z = -mesh->size.y / 2; z <= mesh->size.y / 2; z += 10) {
            if (auto p = mesh->nearest(c + glm::vec3(x, 0, z), 1.0f)) points.push_back(*p);
        }
    }
    auto length = [](glm::vec3 from, const std::vector<glm::vec3>& way) {
        float sum = 0;
        for (const glm::vec3& p : way) {
            sum += glm::length(p - from);
            from = p;
        }
        return sum;
    };
    // The point farthest from the first by the way, then the farthest from that one.
    glm::vec3 a = points.empty() ? c : points.front(), b = a;
    for (int pass = 0; pass < 2; ++pass) {
        float best = -1;
        glm::vec3 far = a;
        for (const glm::vec3& p : points) {
            bool complete = false;
            const auto way = mesh->findPath(a, p, &complete);
            if (complete && length(a, way) > best) {
                best = length(a, way);
                far = p;
            }
        }
        if (pass == 0)
            a = far;
        else
            b = far;
    }
    size_t corners = 0;
    for (auto _ : state) {
        const auto way = mesh->findPath(a, b);
        corners = way.size();
        benchmark::DoNotOptimize(way.data());
    }
    state.counters["level"] = largest;
    state.counters["metres"] = length(a, mesh->findPath(a, b));
    state.counters["corners"] = double(corners);
}
BENCHMARK(BM_NavMeshLongestPath)->Unit(benchmark::kMicrosecond);

}  // namespace
