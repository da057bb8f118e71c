// Time of a playing frame at 1024 x 768 with 30 convicts on screen, with vertex buffers
// and without, and the number of GL calls a frame makes.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "levelfiles/map_file.h"
#include "render/mesh.h"
#include "render/scene.h"
#include "shell/app.h"
#include "shell/game.h"
#include "shell/hooks.h"
#include "shell/play.h"
#include "shell/resources.h"
#include "play_map.h"

// ---- GL call counting ------------------------------------------------------------------
// The benchmark defines the GL entry points the game calls; each counts and hands over to
// the driver's own. Extension entry points are counted through the lookup below.
namespace {
long glCalls = 0;
template <typename F>
F realFunction(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

#define COUNTED(ret, name, params, args)                                    \
  extern "C" ret name params {                                              \
    ++glCalls;                                                              \
    static auto real = realFunction<ret(*) params>(#name);                  \
    return real args;                                                       \
  }

COUNTED(void, glBegin, (GLenum a), (a))
COUNTED(void, glEnd, (), ())
COUNTED(void, glEnable, (GLenum a), (a))
COUNTED(void, glDisable, (GLenum a), (a))
COUNTED(void, glMatrixMode, (GLenum a), (a))
COUNTED(void, glLoadIdentity, (), ())
COUNTED(void, glPushMatrix, (), ())
COUNTED(void, glPopMatrix, (), ())
COUNTED(void, glBindTexture, (GLenum a, GLuint b), (a, b))
COUNTED(void, glTexCoord2f, (GLfloat a, GLfloat b), (a, b))
COUNTED(void, glVertex2f, (GLfloat a, GLfloat b), (a, b))
COUNTED(void, glVertex2i, (GLint a, GLint b), (a, b))
COUNTED(void, glVertex3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
COUNTED(void, glNormal3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
COUNTED(void, glTranslatef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
COUNTED(void, glTranslated, (GLdouble a, GLdouble b, GLdouble c), (a, b, c))
COUNTED(void, glScalef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
COUNTED(void, glRotatef, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
COUNTED(void, glMultMatrixd, (const GLdouble* a), (a))
COUNTED(void, glMultMatrixf, (const GLfloat* a), (a))
COUNTED(void, glOrtho, (GLdouble a, GLdouble b, GLdouble c, GLdouble d, GLdouble e, GLdouble f),
        (a, b, c, d, e, f))
COUNTED(void, glBlendFunc, (GLenum a, GLenum b), (a, b))
COUNTED(void, glCullFace, (GLenum a), (a))
COUNTED(void, glDepthMask, (GLboolean a), (a))
COUNTED(void, glShadeModel, (GLenum a), (a))
COUNTED(void, glClear, (GLbitfield a), (a))
COUNTED(void, glColor3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
COUNTED(void, glColor4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
COUNTED(void, glColor3ub, (GLubyte a, GLubyte b, GLubyte c), (a, b, c))
COUNTED(void, glColor4ub, (GLubyte a, GLubyte b, GLubyte c, GLubyte d), (a, b, c, d))
COUNTED(void, glLightf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
COUNTED(void, glLightfv, (GLenum a, GLenum b, const GLfloat* c), (a, b, c))
COUNTED(void, glColorMaterial, (GLenum a, GLenum b), (a, b))
COUNTED(void, glTexEnvf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
COUNTED(void, glPointSize, (GLfloat a), (a))
COUNTED(void, glGetFloatv, (GLenum a, GLfloat* b), (a, b))
COUNTED(void, glGetIntegerv, (GLenum a, GLint* b), (a, b))
COUNTED(void, glEnableClientState, (GLenum a), (a))
COUNTED(void, glDisableClientState, (GLenum a), (a))
COUNTED(void, glVertexPointer, (GLint a, GLenum b, GLsizei c, const void* d), (a, b, c, d))
COUNTED(void, glTexCoordPointer, (GLint a, GLenum b, GLsizei c, const void* d), (a, b, c, d))
COUNTED(void, glNormalPointer, (GLenum a, GLsizei b, const void* c), (a, b, c))
COUNTED(void, glDrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))
COUNTED(void, glListBase, (GLuint a), (a))
COUNTED(void, glCallLists, (GLsizei a, GLenum b, const void* c), (a, b, c))

namespace {
using BindBuffer = void (*)(GLenum, GLuint);
using PointParameterf = void (*)(GLenum, GLfloat);
using PointParameterfv = void (*)(GLenum, const GLfloat*);
BindBuffer realBindBuffer = nullptr;
PointParameterf realPointParameterf = nullptr;
PointParameterfv realPointParameterfv = nullptr;
void countedBindBuffer(GLenum a, GLuint b) { ++glCalls, realBindBuffer(a, b); }
void countedPointParameterf(GLenum a, GLfloat b) { ++glCalls, realPointParameterf(a, b); }
void countedPointParameterfv(GLenum a, const GLfloat* b) { ++glCalls, realPointParameterfv(a, b); }
}  // namespace

// The platform layer looks extension entry points up through this.
extern "C" void* SDL_GL_GetProcAddress(const char* name) {
  static auto real = realFunction<void* (*)(const char*)>("SDL_GL_GetProcAddress");
  void* p = real(name);
  if (p == nullptr) return p;
  const std::string n = name;
  if (n == "glBindBufferARB") return realBindBuffer = BindBuffer(p), (void*)&countedBindBuffer;
  if (n == "glPointParameterfARB")
    return realPointParameterf = PointParameterf(p), (void*)&countedPointParameterf;
  if (n == "glPointParameterfvARB")
    return realPointParameterfv = PointParameterfv(p), (void*)&countedPointParameterfv;
  return p;
}

// ---- the level -------------------------------------------------------------------------
namespace {

shell::Game* game = nullptr;
std::vector<gameplay::Convict> convicts;

bool setUp() {
  if (game != nullptr) return true;
  platform::setMessageBoxesShown(false);
  if (chdir(KORVANA_BENCH_GAME_DIR) != 0) return false;
  game = new shell::Game;
  game->options.particles = 1;
  if (!game->window.create("scene benchmark", 1024, 768, false)) return false;
  shell::initGl(*game, 1024, 768);
  if (!shell::loadResources(*game)) return false;
  shell::createHoverFountain(*game);
  levelfiles::MapData map;
  if (!levelfiles::loadLevelMap("levels/sample_maze.lvx", map)) return false;
  test_support::playMap(*game, map, "bench", 0);
  gameplay::World& w = game->world;
  // 30 convicts of every colour on the lanes; nobody else leaves the jail and the level
  // never ends while they walk.
  for (int x = 1; x < 24 && convicts.size() < 30; ++x)
    for (int y = 1; y < 24 && convicts.size() < 30; ++y)
      if (w.map.at(x, y).floor && w.map.at(x, y + 1).floor)
        convicts.push_back(gameplay::makeConvict(x, y + 1, x, y, int(convicts.size() % 5),
                                                 double(convicts.size() % 30)));
  w.nextReleaseMs = UINT32_MAX;
  w.jailCount = 30;
  w.targetCount = 1000;
  game->input.mouseX = 512, game->input.mouseY = 400;
  return convicts.size() == 30;
}

void useBuffers(bool on) {
  render::hideGlExtension("GL_ARB_vertex_buffer_object", !on);
  render::Scene& s = game->scene;
  s.jailMesh.buildMesh(s.jailModel, game->log);
  s.arrowMesh.buildMesh(s.arrowModel, game->log);
  s.runnerMesh.buildMesh(s.runnerModel, game->log);
  s.dyingMesh.buildMesh(s.dyingModel, game->log);
  s.carMesh.buildMesh(s.carModel, game->log);
  render::loadTerrain(s, game->log);
}

void BM_PlayingFrame(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("no game folder or display");
    return;
  }
  useBuffers(state.range(0) != 0);
  long calls = 0, frames = 0;
  for (auto _ : state) {
    game->world.convicts = convicts;
    game->screenState = shell::kPlaying;
    const long before = glCalls;
    shell::playingFrame(*game);
    calls += glCalls - before;
    ++frames;
    shell::measureFrameRate(*game);
  }
  state.counters["gl_calls_per_frame"] = double(calls) / double(frames);
  state.counters["convicts"] = double(convicts.size());
}
BENCHMARK(BM_PlayingFrame)->ArgName("buffers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
