/*
 * Runs point-sprite particle effects. setUpParticles fills one ParticleShared: it checks for
 * GL_ARB_point_parameters, fetches its two entry points, optionally turns a bitmap into an alpha
 * texture and reads the largest point size. Each ParticleSystem is filled by one of its init
 * methods. drawParticles then draws and advances it once per frame. Every step is scaled by k = 50
 * / frames per second, so motion per second does not depend on the frame rate. EffectsList owns
 * the systems, draws them all, and drops those whose particles have all died.
 */
#include "render/particles.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "platform/platform.h"
#include "render/bitmap.h"

namespace render {

namespace {

// Gives 0..n-1; n must be above zero.
int r(int n) { return std::rand() % n; }

// A negative count gives an empty system.
int clampCount(int count) { return std::clamp(count, 0, kMaxParticles); }

}  // namespace

void setUpParticles(ParticleShared& shared, const char* path, common::Log& log) {
  // Cleared first so that every early return leaves drawing switched off, since both draw methods
  // check ready.
  shared.ready = false;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (extensions == nullptr || std::strstr(extensions, "GL_ARB_point_parameters") == nullptr) {
    log.logWarning("GL_ARB_point_parameters extension was not found");
    return;
  }
  shared.pointParameterf = reinterpret_cast<void (*)(unsigned, float)>(
      platform::getProcAddress("glPointParameterfARB"));
  shared.pointParameterfv = reinterpret_cast<void (*)(unsigned, const float*)>(
      platform::getProcAddress("glPointParameterfvARB"));
  if (shared.pointParameterf == nullptr || shared.pointParameterfv == nullptr) {
    log.logWarning("One or more GL_ARB_point_parameters functions were not found");
    return;
  }
  // Set before the texture step, so a null path or an unreadable bitmap still leaves particles
  // drawable. A null path also skips reading the largest point size below.
  shared.ready = true;
  if (path == nullptr) return;
  if (std::optional<RgbImage> image = loadBitmapRgb(path)) {
    // Multiplied in size_t so that a large image's pixel count cannot overflow int.
    const std::size_t pixels = std::size_t(image->width) * std::size_t(image->height);
    std::vector<uint8_t> rgba(pixels * 4);
    // Every texel is white, with its alpha taken from the first byte of the bitmap's pixel. The
    // bitmap thus acts as a mask tinted by glColor: a byte of 128 gives about half alpha.
    for (std::size_t i = 0; i < pixels; ++i) {
      rgba[i * 4 + 0] = 255;
      rgba[i * 4 + 1] = 255;
      rgba[i * 4 + 2] = 255;
      rgba[i * 4 + 3] = image->pixels[i * 3];
    }
    glGenTextures(1, &shared.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, shared.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
  }
  // This limit caps each sprite's size in drawParticles and widens the visibility margin in
  // drawParticlesOnScreen.
  glGetFloatv(GL_POINT_SIZE_MAX_ARB, &shared.maxPointSize);
  glPointSize(shared.maxPointSize);
}

// Sets up a one-shot red spark burst. Green and blue are at most 0.19, each speed is within
// ±0.0075 per step, and a constant drift of -0.007 pulls the sparks down.
void ParticleSystem::initBurst(float x, float y, float z, float size, int particleCount) {
  emitterX = x, emitterY = y, emitterZ = z;
  pointSize = size;
  count = uint16_t(clampCount(particleCount));
  particles.assign(count, Particle{});
  continuous = false;
  respawn = 0;
  for (int i = 0; i < count; ++i) {
    Particle& p = particles[std::size_t(i)];
    p.x = x, p.y = y, p.z = z;
    p.alive = true;
    p.r = 1.0f;
    p.g = r(20) * 0.01f;
    p.b = r(20) * 0.01f;
    p.vx = (r(150) - 75) * 0.0001f;
    p.vy = (r(150) - 75) * 0.0001f;
    p.vz = (r(150) - 75) * 0.0001f;
    p.driftX = 0, p.driftY = -0.007f, p.driftZ = 0;
    // Life starts at 1 and loses fade per step, so fade ranges from 0.005 (200 steps, 4 seconds at
    // 50 fps) to about 0.432 (3 steps).
    p.fade = r(300) * 0.0014285714f + 0.005f;
    p.life = 1.0f;
  }
}

// Sets up a green fountain that never ends. Speeds are within ±0.75 per step, and each particle
// starts with a random life of 0..0.99, so particles die and respawn at staggered times.
void ParticleSystem::initFountain(float x, float y, float z, float size, int particleCount) {
  emitterX = x, emitterY = y, emitterZ = z;
  pointSize = size;
  count = uint16_t(clampCount(particleCount));
  particles.assign(count, Particle{});
  continuous = true;
  // With respawn 1, advance restarts each dead particle at the emitter instead of retiring it.
  respawn = 1;
  for (int i = 0; i < count; ++i) {
    Particle& p = particles[std::size_t(i)];
    p.x = x, p.y = y, p.z = z;
    p.alive = true;
    p.r = 0.0f;
    p.g = 1.0f - r(30) * 0.01f;
    p.b = 0.0f;
    p.vx = (r(150) - 75) * 0.01f;
    p.vy = (r(150) - 75) * 0.01f;
    p.vz = 0.0f;
    p.driftX = 0, p.driftZ = 0;
    // Downward drift between 0 and about -0.02 per step.
    p.driftY = r(150) * -0.00013333333f;
    p.fade = r(3) * 0.01f + 0.04f;
    p.life = r(100) * 0.01f;
  }
}

// Sets up a one-shot spray whose main speed, up to 0.0699 per step, runs along the axis that (dx,
// dy) names, pointing against its sign; dy maps to the z axis. Any other (dx, dy), such as (0, 0)
// or a diagonal, gives only a faint spread of ±0.00075.
void ParticleSystem::initHitSpray(float x, float y, float z, int dx, int dy, float size,
                                  int particleCount) {
  emitterX = x, emitterY = y, emitterZ = z;
  pointSize = size;
  count = uint16_t(clampCount(particleCount));
  particles.assign(count, Particle{});
  continuous = false;
  respawn = 0;
  for (int i = 0; i < count; ++i) {
    Particle& p = particles[std::size_t(i)];
    p.x = x, p.y = y, p.z = z;
    p.alive = true;
    p.r = 1.0f;
    p.g = r(20) * 0.01f;
    p.b = r(20) * 0.01f;
    auto spread = [] { return (r(150) - 75) * 0.0001f; };
    if (dx == -1 && dy == 0) {
      p.vx = r(700) * 0.0001f;
      p.vy = spread();
      p.vz = spread();
    } else if (dx == 1 && dy == 0) {
      p.vx = r(700) * -0.0001f;
      p.vy = spread();
      p.vz = spread();
    } else if (dx == 0 && dy == -1) {
      p.vx = spread();
      p.vy = spread();
      p.vz = r(700) * 0.0001f;
    } else if (dx == 0 && dy == 1) {
      p.vx = spread();
      p.vy = spread();
      p.vz = r(700) * -0.0001f;
    } else {
      p.vx = (r(150) - 75) * 0.00001f;
      p.vy = (r(150) - 75) * 0.00001f;
      p.vz = (r(150) - 75) * 0.00001f;
    }
    p.driftX = 0, p.driftY = -0.03f, p.driftZ = 0;
    // Fade ranges from 0.025 to about 0.452, so the spray lives at most 40 steps, shorter than a
    // burst.
    p.fade = r(300) * 0.0014285714f + 0.025f;
    p.life = 1.0f;
  }
}

// A continuous system always counts as alive, so EffectsList never drops a fountain.
bool ParticleSystem::anyAlive() const {
  if (continuous) return true;
  for (int i = 0; i < count; ++i)
    if (particles[std::size_t(i)].alive) return true;
  return false;
}

// Each step moves the particle by k times (velocity + drift) and takes k * fade off its life; at
// 25 fps, k is 2 and the step doubles. A continuous system with respawn 1 restarts a particle
// whose life is below zero at the emitter, with a new speed and life and the same colour. A
// one-shot system marks such a particle dead, so it is no longer drawn or moved.
void ParticleSystem::advance(Particle& p, float k) {
  p.x += p.vx * k, p.y += p.vy * k, p.z += p.vz * k;
  p.x += p.driftX * k, p.y += p.driftY * k, p.z += p.driftZ * k;
  p.life -= k * p.fade;
  if (continuous) {
    if (p.life < 0 && respawn == 1) {
      p.vx = (r(150) - 75) * 0.01f;
      p.vz = 0.0f;
      p.vy = (r(150) - 75) * 0.01f;
      p.x = emitterX, p.y = emitterY, p.z = emitterZ;
      p.alive = true;
      p.life = r(100) * 0.01f;
    }
  } else if (p.life < 0) {
    p.alive = false;
  }
}

// Draws the system only if a particle lies within the rectangle x0..x1, y0..y1, widened by the
// largest sprite size. It compares the particles' own x and y against the rectangle. Otherwise it
// only advances the particles.
void ParticleSystem::drawParticlesOnScreen(const ParticleShared& shared, bool enabled, double framesPerSecond,
                                           float x0, float y0, float x1, float y1) {
  if (!enabled || !shared.ready) return;
  // A sprite reaches at most its largest size around its centre.
  const float margin = std::max(shared.maxPointSize, pointSize);
  bool seen = false;
  // The loop stops at the first particle found inside.
  for (int i = 0; i < count && !seen; ++i) {
    const Particle& p = particles[std::size_t(i)];
    if (!p.alive && !continuous) continue;
    seen = p.x > x0 - margin && p.x < x1 + margin && p.y > y0 - margin && p.y < y1 + margin;
  }
  if (seen) {
    drawParticles(shared, enabled, framesPerSecond);
    return;
  }
  // Out of sight (the hover fountain parked away from the screen): the same flight as
  // drawn, nothing sent to GL.
  const float k = framesPerSecond > 0.0 ? float(50.0 / framesPerSecond) : 0.0f;
  for (int i = 0; i < count; ++i) {
    Particle& p = particles[std::size_t(i)];
    if (!p.alive && !continuous) continue;
    advance(p, k);
  }
}

// Sets up blended, textured point sprites and draws each live particle with its life as alpha, so
// it fades from 1 towards 0; fountain particles start already partly faded. Afterwards only depth
// writes, point sprites and lighting are restored.
void ParticleSystem::drawParticles(const ParticleShared& shared, bool enabled,
                                   double framesPerSecond) {
  if (!enabled || !shared.ready) return;
  // Points carry no normal of their own: lit, they take the last wall's normal and the
  // white specular of the scene's material, and a red spray shows white. They are drawn
  // in their own colours, and lighting is given back as it was.
  const GLboolean lit = glIsEnabled(GL_LIGHTING);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  // Walls still hide particles through the depth test, but particles write no depth, so
  // overlapping translucent points do not cut each other out whatever their order.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, shared.texture);
  glEnable(GL_POINT_SPRITE_ARB);

  // A constant term of 1 with no distance terms keeps sprites the same size at every distance.
  const float attenuation[3] = {1.0f, 0.0f, 0.0f};
  shared.pointParameterfv(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
  shared.pointParameterf(GL_POINT_FADE_THRESHOLD_SIZE_ARB, 60.0f);
  shared.pointParameterf(GL_POINT_SIZE_MIN_ARB, 1.0f);
  shared.pointParameterf(GL_POINT_SIZE_MAX_ARB, shared.maxPointSize);
  // Spreads the whole texture across each sprite's square.
  glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_TRUE);
  float maxSize = shared.maxPointSize;
  glGetFloatv(GL_POINT_SIZE_MAX_ARB, &maxSize);
  glPointSize(pointSize);

  const float k = framesPerSecond > 0.0 ? float(50.0 / framesPerSecond) : 0.0f;
  glBegin(GL_POINTS);
  for (int i = 0; i < count; ++i) {
    Particle& p = particles[std::size_t(i)];
    if (!p.alive && !continuous) continue;
    glColor4f(p.r, p.g, p.b, p.life);
    glVertex3f(p.x, p.y, p.z);
    // Each particle is drawn where it stood before this frame's step.
    advance(p, k);
  }
  glEnd();

  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_POINT_SPRITE_ARB);
  if (lit) glEnable(GL_LIGHTING);
}

// The list holds its own heap copy of the given system.
void EffectsList::append(const ParticleSystem& system) {
  systems_.push_back(std::make_unique<ParticleSystem>(system));
}

// The returned reference stays valid while the system remains in the list, because only the owning
// pointers move when the vector grows.
ParticleSystem& EffectsList::add() {
  systems_.push_back(std::make_unique<ParticleSystem>());
  return *systems_.back();
}

// Systems are drawn, and advanced, before the dead ones are removed, so a system's last step is
// still taken.
void EffectsList::drawAll(const ParticleShared& shared, bool enabled, double framesPerSecond) {
  for (auto& system : systems_) system->drawParticles(shared, enabled, framesPerSecond);
  // A system whose particles have all died draws nothing more; dropping it keeps the
  // list (and the frame's loop over it) from growing for the whole run.
  std::erase_if(systems_, [](const auto& system) { return !system->anyAlive(); });
}

}  // namespace render
