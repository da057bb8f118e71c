#pragma once
// Point-sprite particles: the hit spray, the Space key's burst and the HUD fountain.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace common { class Log; }

namespace render {

inline constexpr int kMaxParticles = 5000;

struct Particle {
  float vx = 0, vy = 0, vz = 0;
  float x = 0, y = 0, z = 0;
  float driftX = 0, driftY = 0, driftZ = 0;
  float r = 0, g = 0, b = 0;
  bool alive = false;
  float fade = 0;
  float life = 0;
};

// State every system shares: the sprite texture and the point-parameter entry points.
struct ParticleShared {
  unsigned texture = 0;
  void (*pointParameterf)(unsigned, float) = nullptr;
  void (*pointParameterfv)(unsigned, const float*) = nullptr;
  float maxPointSize = 1.0f;
  bool ready = false;  // set-up found the extension and its entry points
};

struct ParticleSystem {
  // As many as the system was started with (count, at most kMaxParticles): a spray of
  // 500 holds 32 KB, not the 320 KB of the most a system may hold.
  std::vector<Particle> particles;
  float pointSize = 1.0f;
  uint16_t count = 0;
  int32_t respawn = 0;
  float emitterX = 0, emitterY = 0, emitterZ = 0;
  bool continuous = false;

  void initBurst(float x, float y, float z, float size, int particleCount);
  void initFountain(float x, float y, float z, float size, int particleCount);
  // dx, dy: the convict's direction of movement; the spray flies the other way.
  void initHitSpray(float x, float y, float z, int dx, int dy, float size, int particleCount);
  // Draws every live particle (every particle while continuous) and advances it by
  // one frame; k = 50 / framesPerSecond. Does nothing when disabled or not set up.
  void drawParticles(const ParticleShared& shared, bool enabled, double framesPerSecond);
  // As drawParticles, but particles that would all fall outside the flat screen
  // (x0..x1, y0..y1, with margin for the point size) are only advanced, without GL.
  void drawParticlesOnScreen(const ParticleShared& shared, bool enabled, double framesPerSecond, float x0,
                             float y0, float x1, float y1);
  // Moves the emitter of the fountain; continuous turns re-emission on and off.
  void setEmitter(float x, float y, float z) { emitterX = x; emitterY = y; emitterZ = z; }
  // True while any particle can still be drawn.
  bool anyAlive() const;

 private:
  // One frame of a particle's flight (and its re-emission while continuous).
  void advance(Particle& p, float k);
};

// Finds the extension and its entry points, makes the sprite texture from the bitmap's
// red channel and reads the largest point size.
void setUpParticles(ParticleShared& shared, const char* path, common::Log& log);

// The list of running sprays and bursts, drawn in the order they were started.
class EffectsList {
 public:
  void append(const ParticleSystem& system);
  // A new system at the end of the list, to be initialised in place.
  ParticleSystem& add();
  void drawAll(const ParticleShared& shared, bool enabled, double framesPerSecond);
  std::size_t size() const { return systems_.size(); }
  ParticleSystem& operator[](std::size_t i) { return *systems_[i]; }
  void clear() { systems_.clear(); }

 private:
  // The list holds the systems by pointer so growing it never copies particles.
  std::vector<std::unique_ptr<ParticleSystem>> systems_;
};

}  // namespace render
