// The five models: jail, arrow, running convict (12 frames), dying convict (20 frames)
// and car. Built from textured boxes in world units with y up, then turned into the
// model files' axes (the game rotates them by 90 degrees about x and scales them).
// Every face is wound clockwise seen from outside: the game culls front faces when it
// draws these models.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "atlas.h"
#include "bundle.h"
#include "model_file.h"

namespace content {
namespace {

constexpr float kPi = 3.14159265358979f;
float rad(float deg) { return deg * kPi / 180; }

struct Xform {
  std::array<float, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  Vec3 t;
  Vec3 apply(Vec3 p) const {
    return Vec3{m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                m[6] * p.x + m[7] * p.y + m[8] * p.z} + t;
  }
  Vec3 rotate(Vec3 p) const { return apply(p) - t; }
  // this then other: other applied first.
  Xform operator*(const Xform& o) const {
    Xform r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
    r.t = apply(o.t);
    return r;
  }
};
Xform translate(Vec3 v) {
  Xform x;
  x.t = v;
  return x;
}
// Rotation about the x axis: positive angles tip +y towards +z.
Xform rotX(float deg) {
  const float c = std::cos(rad(deg)), s = std::sin(rad(deg));
  Xform x;
  x.m = {1, 0, 0, 0, c, -s, 0, s, c};
  return x;
}
Xform rotZ(float deg) {
  const float c = std::cos(rad(deg)), s = std::sin(rad(deg));
  Xform x;
  x.m = {c, -s, 0, s, c, 0, 0, 0, 1};
  return x;
}
// Rotation about x through a pivot point.
Xform pivotX(Vec3 pivot, float deg) { return translate(pivot) * rotX(deg) * translate(pivot * -1); }

enum Face { PosX, NegX, PosY, NegY, PosZ, NegZ };
using TilePick = std::function<atlas::Tile(Face)>;

// Lit from above and the front right: the shade index of each side.
int shadeOf(Face f) {
  switch (f) {
    case PosY: return 0;
    case PosX:
    case NegZ: return 1;
    default: return 2;
  }
}
TilePick shaded(const atlas::Tile (&tiles)[3]) {
  return [&tiles](Face f) { return tiles[shadeOf(f)]; };
}

class Builder {
 public:
  // unit: world units per model unit along each world axis; origin: world point of the
  // model's origin.
  Builder(Vec3 unit, Vec3 origin) : unit_(unit), origin_(origin) {}
  Builder(float unit, Vec3 origin) : Builder(Vec3{unit, unit, unit}, origin) {}

  // A quad whose visible side faces `normal`: the corner order is fixed up to suit.
  void quadFacing(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal, atlas::Tile tile, int tilesWide = 1) {
    if (dot(cross(b - a, c - a), normal) < 0) quad(b, a, d, c, tile, tilesWide);
    else quad(a, b, c, d, tile, tilesWide);
  }

  // A quad with corners a, b, c, d counter-clockwise seen from outside (a bottom-left).
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, atlas::Tile tile, int tilesWide = 1, float s0 = 0, float s1 = 1,
            float t0 = 0, float t1 = 1) {
    const uint16_t base = static_cast<uint16_t>(frame_.positions.size());
    const int32_t tb = static_cast<int32_t>(frame_.texCoords.size() / 2);
    const Vec3 corners[4] = {a, b, c, d};
    const float st[4][2] = {{s0, t1}, {s1, t1}, {s1, t0}, {s0, t0}};
    for (int i = 0; i < 4; ++i) {
      frame_.positions.push_back(toModel(corners[i]));
      float u, v;
      atlas::tileUv(tile, st[i][0], st[i][1], u, v, tilesWide);
      frame_.texCoords.push_back(u);
      frame_.texCoords.push_back(v);
    }
    // Reversed order: clockwise from outside.
    addTriangle(base, base + 2, base + 1, tb, tb + 2, tb + 1);
    addTriangle(base, base + 3, base + 2, tb, tb + 3, tb + 2);
  }

  // Triangle with corners counter-clockwise from outside and their tile coordinates.
  void triangle(Vec3 a, Vec3 b, Vec3 c, atlas::Tile tile, const float st[3][2]) {
    const uint16_t base = static_cast<uint16_t>(frame_.positions.size());
    const int32_t tb = static_cast<int32_t>(frame_.texCoords.size() / 2);
    const Vec3 corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      frame_.positions.push_back(toModel(corners[i]));
      float u, v;
      atlas::tileUv(tile, st[i][0], st[i][1], u, v);
      frame_.texCoords.push_back(u);
      frame_.texCoords.push_back(v);
    }
    addTriangle(base, base + 2, base + 1, tb, tb + 2, tb + 1);
  }

  // A box given by its centre and half sizes in the frame x; faces listed in `skip` are
  // left out. Large faces are split into pieces of at most `tileSize` world units so
  // that the texture keeps its scale.
  void box(const Xform& x, Vec3 c, Vec3 h, const TilePick& pick, unsigned skip = 0, float tileSize = 0) {
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f) {
      if (skip & (1u << f)) continue;
      const Vec3 n = normals[f], u = ups[f], r = cross(u, n);
      const float hn = std::fabs(dot(h, n)), hu = std::fabs(dot(h, u)), hr = std::fabs(dot(h, r));
      const Vec3 fc = c + n * hn;
      const int piecesR = tileSize > 0 ? std::max(1, static_cast<int>(std::ceil(2 * hr / tileSize - 0.01f))) : 1;
      const int piecesU = tileSize > 0 ? std::max(1, static_cast<int>(std::ceil(2 * hu / tileSize - 0.01f))) : 1;
      for (int i = 0; i < piecesR; ++i)
        for (int j = 0; j < piecesU; ++j) {
          const float r0 = -hr + 2 * hr * i / piecesR, r1 = -hr + 2 * hr * (i + 1) / piecesR;
          const float u0 = -hu + 2 * hu * j / piecesU, u1 = -hu + 2 * hu * (j + 1) / piecesU;
          quad(x.apply(fc + r * r0 + u * u0), x.apply(fc + r * r1 + u * u0), x.apply(fc + r * r1 + u * u1),
               x.apply(fc + r * r0 + u * u1), pick(static_cast<Face>(f)));
        }
    }
  }

  ModelFrame take() { return std::move(frame_); }

 private:
  Vec3 toModel(Vec3 p) const {
    const Vec3 d = p - origin_;
    const Vec3 q{d.x / unit_.x, d.y / unit_.y, d.z / unit_.z};
    // The game turns model (x, y, z) into (x, -z, y) before scaling: y up becomes -z.
    return {q.x, q.z, -q.y};
  }
  void addTriangle(int a, int b, int c, int ta, int tb, int tc) {
    frame_.triangles.push_back({{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)}, {ta, tb, tc}});
  }

  Vec3 unit_;
  Vec3 origin_;
  ModelFrame frame_;
};

constexpr unsigned bit(Face f) { return 1u << f; }

// ---- convict -------------------------------------------------------------------------
// Faces -z (the direction of travel at body angle 0); feet at y 0; about 1.1 units tall.

struct Pose {
  float lean = 0;           // whole body about the heel pivot, + tips backwards
  float bob = 0;            // vertical offset
  float legL = 0, legR = 0; // hip swing, + swings the foot backwards
  float kneeL = 0, kneeR = 0;
  float armL = 0, armR = 0; // shoulder swing, + swings the hand forwards
  float armSpread = 0;      // arms raised sideways
  float head = 0;
};

void buildConvict(Builder& b, const Pose& p) {
  const Xform body = translate({0, p.bob, 0}) * pivotX({0, 0, 0.08f}, p.lean);
  const TilePick uniform = shaded(atlas::kUniform);
  const TilePick skin = shaded(atlas::kSkin);
  const TilePick shoe = shaded(atlas::kShoe);
  // Legs, each with its shoe, swinging at the hip; the shin bends at the knee.
  for (int side = 0; side < 2; ++side) {
    const float sx = side ? 0.095f : -0.095f;
    const float swing = side ? p.legR : p.legL, knee = side ? p.kneeR : p.kneeL;
    const Xform hip = body * pivotX({sx, 0.5f, 0}, swing);
    b.box(hip, {sx, 0.38f, 0}, {0.075f, 0.12f, 0.085f}, uniform);
    const Xform shin = hip * pivotX({sx, 0.26f, 0}, -knee);
    b.box(shin, {sx, 0.15f, 0}, {0.07f, 0.11f, 0.08f}, uniform);
    b.box(shin, {sx, 0.035f, -0.04f}, {0.075f, 0.035f, 0.13f}, shoe);
  }
  // Torso with the chest badge on the front.
  b.box(body, {0, 0.68f, 0}, {0.19f, 0.2f, 0.11f}, [&](Face f) {
    return f == NegZ ? atlas::kNumber : atlas::kUniform[shadeOf(f)];
  });
  // Arms from the shoulders, hands at the ends.
  for (int side = 0; side < 2; ++side) {
    const float sx = side ? 0.245f : -0.245f;
    const float swing = side ? p.armR : p.armL;
    const float spread = side ? p.armSpread : -p.armSpread;
    const Xform shoulder = body * translate({sx, 0.85f, 0}) * rotZ(spread) * rotX(swing) * translate({-sx, -0.85f, 0});
    b.box(shoulder, {sx, 0.7f, 0}, {0.055f, 0.16f, 0.065f}, uniform);
    b.box(shoulder, {sx, 0.5f, 0}, {0.05f, 0.05f, 0.055f}, skin);
  }
  // Head with the face on the front and hair on top.
  const Xform neck = body * pivotX({0, 0.9f, 0}, p.head);
  b.box(neck, {0, 1.0f, 0}, {0.11f, 0.11f, 0.11f}, [&](Face f) {
    if (f == NegZ) return atlas::kFace;
    return f == PosY ? atlas::kHair[0] : atlas::kSkin[shadeOf(f)];
  });
  b.box(neck, {0, 1.125f, 0.01f}, {0.115f, 0.02f, 0.115f}, shaded(atlas::kHair), bit(NegY));
}

ModelFileData convictModel(bool dying) {
  ModelFileData m;
  m.materialNames = {"convict"};
  ModelObjectData obj;
  obj.name = dying ? "convict dying" : "convict running";
  const float unit = 0.021f;  // the game's scale of convict models
  const int frames = dying ? 20 : 12;
  for (int f = 0; f < frames; ++f) {
    Pose p;
    if (!dying) {
      // One stride per cell: the walk advances 12 frames while crossing one cell.
      const float ph = 2 * kPi * f / frames;
      const float s = std::sin(ph);
      p.legL = 34 * s;
      p.legR = -34 * s;
      p.kneeL = 30 * std::max(0.0f, std::sin(ph + 0.9f));
      p.kneeR = 30 * std::max(0.0f, std::sin(ph + kPi + 0.9f));
      p.armL = -30 * s;
      p.armR = 30 * s;
      p.lean = -8;
      p.bob = 0.025f * std::fabs(std::cos(ph));
    } else {
      // Hit from the front: knees give, arms fly up, and the body falls on its back.
      const float t = static_cast<float>(f) / (frames - 1);
      const float fall = std::min(1.0f, t * t * 1.15f);
      p.lean = 88 * fall;
      p.kneeL = p.kneeR = 40 * std::sin(std::min(1.0f, t * 1.6f) * kPi);
      p.legL = p.legR = -p.kneeL * 0.4f;
      p.armL = p.armR = 150 * std::min(1.0f, t * 2.2f);
      p.armSpread = 35 * std::min(1.0f, t * 2.0f);
      p.head = 25 * t;
      p.bob = -0.03f * std::sin(t * kPi);
    }
    Builder b(unit, {0, 0, 0});
    buildConvict(b, p);
    ModelFrame frame = b.take();
    // Keep the lowest point on the ground (model z grows downwards).
    float lowest = 0;
    for (const Vec3& v : frame.positions) lowest = std::max(lowest, v.z);
    for (Vec3& v : frame.positions) v.z -= lowest;
    obj.frames.push_back(std::move(frame));
  }
  m.objects.push_back(std::move(obj));
  return m;
}

// ---- car -----------------------------------------------------------------------------
// Long axis along z, 1.04 units long and 0.56 wide: it fits a one-cell lane (1.5 units)
// even when the game moves it 0.19 units towards the closed end.

ModelFileData carModel() {
  ModelFileData m;
  m.materialNames = {"car paint"};
  const float unit = 0.025f * 0.75f;
  const Xform id;
  const TilePick paint = shaded(atlas::kPaint);
  const TilePick chrome = shaded(atlas::kChrome);

  Builder body(unit, {0, 0, 0});
  // Lower body: front at -z carries the grille, back the rear panel.
  body.box(id, {0, 0.21f, 0}, {0.27f, 0.11f, 0.5f}, [&](Face f) {
    return f == NegZ ? atlas::kGrille : atlas::kPaint[shadeOf(f)];
  }, bit(NegY));
  // Cabin: glass round about, painted roof.
  body.box(id, {0, 0.4f, 0.04f}, {0.235f, 0.08f, 0.22f}, [&](Face f) {
    return f == PosY ? atlas::kPaint[0] : atlas::kGlass[shadeOf(f)];
  }, bit(NegY));
  body.box(id, {0, 0.49f, 0.04f}, {0.24f, 0.012f, 0.225f}, paint, bit(NegY));
  // Bumpers and lamps.
  body.box(id, {0, 0.13f, -0.515f}, {0.28f, 0.035f, 0.03f}, chrome);
  body.box(id, {0, 0.13f, 0.515f}, {0.28f, 0.035f, 0.03f}, chrome);
  for (int side = 0; side < 2; ++side) {
    const float x = side ? 0.18f : -0.18f;
    body.box(id, {x, 0.25f, -0.505f}, {0.05f, 0.035f, 0.01f}, [](Face) { return atlas::kLamp; });
    body.box(id, {x, 0.25f, 0.505f}, {0.05f, 0.035f, 0.01f}, [](Face) { return atlas::kTailLamp; });
  }
  ModelObjectData bodyObj{"car body", 0, {body.take()}};

  Builder wheels(unit, {0, 0, 0});
  for (int i = 0; i < 4; ++i) {
    const float x = (i & 1) ? 0.255f : -0.255f, z = (i & 2) ? 0.32f : -0.32f;
    wheels.box(id, {x, 0.1f, z}, {0.045f, 0.1f, 0.1f}, shaded(atlas::kTyre), bit(NegY));
  }
  ModelObjectData wheelObj{"car wheels", 0, {wheels.take()}};
  m.objects.push_back(std::move(bodyObj));
  m.objects.push_back(std::move(wheelObj));
  return m;
}

// ---- arrow ---------------------------------------------------------------------------
// A flat plate a little above the ground, pointing -z, 1.2 units long in a 1.5 unit cell.

ModelFileData arrowModel() {
  ModelFileData m;
  m.materialNames = {"arrow"};
  // The game scales arrows by 1/30 x (0.75, 1, 0.75) in world axes and puts their origin
  // at y = -35/30; the plate lies just above the ground at -1.5.
  Builder b(Vec3{0.025f, 1.0f / 30.0f, 0.025f}, {0, -35.0f / 30.0f, 0});
  const auto plan = arrowPlan();
  const float half = 0.6f;  // world half size of the plan: 1.2 of the cell's 1.5
  const float yb = -1.47f, yt = -1.42f;
  auto P = [&](size_t i, float y) { return Vec3{plan[i].first * half, y, plan[i].second * half}; };
  // Top and bottom in the plan view of the texture: three tiles wide, four high.
  const atlas::Tile planTile{0, 0};
  auto planTri = [&](size_t i, size_t j, size_t k, float y, Vec3 normal) {
    size_t idx[3] = {i, j, k};
    if (dot(cross(P(j, y) - P(i, y), P(k, y) - P(i, y)), normal) < 0) std::swap(idx[1], idx[2]);
    float st[3][2];
    for (int n = 0; n < 3; ++n) {
      st[n][0] = (plan[idx[n]].first + 1) / 2 * 3;
      st[n][1] = (plan[idx[n]].second + 1) / 2 * 4;
    }
    b.triangle(P(idx[0], y), P(idx[1], y), P(idx[2], y), planTile, st);
  };
  const Vec3 up{0, 1, 0}, down{0, -1, 0};
  planTri(0, 1, 6, yt, up);
  planTri(5, 2, 3, yt, up);
  planTri(5, 3, 4, yt, up);
  planTri(0, 1, 6, yb, down);
  planTri(5, 2, 3, yb, down);
  planTri(5, 3, 4, yb, down);
  // Sides: each edge of the outline, facing away from the centre of the plan.
  float area = 0;  // shoelace sum in the x-z plane: its sign tells which way the outline runs
  for (size_t i = 0; i < plan.size(); ++i) {
    const size_t j = (i + 1) % plan.size();
    area += plan[i].first * plan[j].second - plan[j].first * plan[i].second;
  }
  for (size_t i = 0; i < plan.size(); ++i) {
    const size_t j = (i + 1) % plan.size();
    const Vec3 edge = P(j, 0) - P(i, 0);
    Vec3 out{edge.z, 0, -edge.x};
    if (area < 0) out = out * -1.0f;
    b.quadFacing(P(i, yb), P(j, yb), P(j, yt), P(i, yt), out, atlas::kArrowSide);
  }
  m.objects.push_back({"arrow", 0, {b.take()}});
  return m;
}

// ---- jail ----------------------------------------------------------------------------
// Built in world coordinates: it covers the jail block (cells x 8..16, y 23..24, world
// x 11.25..24.75, z 33.75..36.75) and stands behind it, with a gateway at x 18 where
// the convicts come out. The game places model (0, 0, 0) at (17, -1.5, 40.2).

ModelFileData jailModel() {
  ModelFileData m;
  m.materialNames = {"jail"};
  const Vec3 origin{17, -1.5f, 40.2f};
  const float unit = 0.07f;
  const Xform id;
  const float g = -1.5f;  // ground
  const float front = 33.62f, back = 43.0f, left = 11.0f, right = 25.0f, top = 1.5f;
  const float doorL = 17.45f, doorR = 18.55f, doorTop = 0.15f;
  const TilePick stone = shaded(atlas::kStone);
  auto withWindows = [&](Face f) {
    return f == NegZ ? atlas::kStone[1] : atlas::kStone[shadeOf(f)];
  };

  Builder walls(unit, origin);
  // Front wall in three parts around the gateway, the rest of the block behind it.
  walls.box(id, {(left + doorL) / 2, (g + top) / 2, front + 0.5f}, {(doorL - left) / 2, (top - g) / 2, 0.5f}, withWindows, bit(NegY) | bit(PosY) | bit(PosZ), 1.5f);
  walls.box(id, {(doorR + right) / 2, (g + top) / 2, front + 0.5f}, {(right - doorR) / 2, (top - g) / 2, 0.5f}, withWindows, bit(NegY) | bit(PosY) | bit(PosZ), 1.5f);
  walls.box(id, {18, (doorTop + top) / 2, front + 0.5f}, {(doorR - doorL) / 2, (top - doorTop) / 2, 0.5f}, stone, bit(PosY) | bit(PosX) | bit(NegX) | bit(PosZ));
  // Main block behind the front wall.
  walls.box(id, {(left + right) / 2, (g + top) / 2, (front + 1 + back) / 2}, {(right - left) / 2, (top - g) / 2, (back - front - 1) / 2}, stone, bit(NegY) | bit(NegZ) | bit(PosY), 1.5f);
  // Plinth along the front.
  walls.box(id, {(left + doorL) / 2, g + 0.15f, front - 0.06f}, {(doorL - left) / 2, 0.15f, 0.06f}, shaded(atlas::kPlinth), bit(NegY) | bit(PosZ), 1.5f);
  walls.box(id, {(doorR + right) / 2, g + 0.15f, front - 0.06f}, {(right - doorR) / 2, 0.15f, 0.06f}, shaded(atlas::kPlinth), bit(NegY) | bit(PosZ), 1.5f);
  // Barred windows on the front, between the ground floor and the roof.
  const Vec3 towardGrid{0, 0, -1};
  for (float x : {12.2f, 14.0f, 15.8f, 20.2f, 22.0f, 23.8f}) {
    walls.quadFacing({x - 0.45f, 0.2f, front - 0.005f}, {x + 0.45f, 0.2f, front - 0.005f}, {x + 0.45f, 1.1f, front - 0.005f},
                     {x - 0.45f, 1.1f, front - 0.005f}, towardGrid, atlas::kWindow);
  }
  // The sign over the gateway: its face spans two tiles.
  walls.box(id, {18, 0.75f, front - 0.06f}, {1.3f, 0.38f, 0.06f}, [](Face) { return atlas::kDark; }, bit(PosZ) | bit(NegZ));
  walls.quadFacing({16.7f, 0.37f, front - 0.12f}, {19.3f, 0.37f, front - 0.12f}, {19.3f, 1.13f, front - 0.12f},
                   {16.7f, 1.13f, front - 0.12f}, towardGrid, atlas::kSign, 2);
  ModelObjectData wallObj{"jail walls", 0, {walls.take()}};

  Builder gate(unit, origin);
  // The gateway: a dark passage into the building, open at the front. Its inner
  // walls face the passage.
  const float passageBack = 38.6f, passageFront = front + 1.0f;
  gate.quadFacing({doorL, g, passageFront}, {doorL, g, passageBack}, {doorL, doorTop, passageBack}, {doorL, doorTop, passageFront}, {1, 0, 0}, atlas::kDark);
  gate.quadFacing({doorR, g, passageFront}, {doorR, g, passageBack}, {doorR, doorTop, passageBack}, {doorR, doorTop, passageFront}, {-1, 0, 0}, atlas::kDark);
  gate.quadFacing({doorL, doorTop, passageFront}, {doorL, doorTop, passageBack}, {doorR, doorTop, passageBack}, {doorR, doorTop, passageFront}, {0, -1, 0}, atlas::kDark);
  gate.quadFacing({doorL, g, passageBack}, {doorR, g, passageBack}, {doorR, doorTop, passageBack}, {doorL, doorTop, passageBack}, {0, 0, -1}, atlas::kDoorway);
  ModelObjectData gateObj{"jail gate", 0, {gate.take()}};

  Builder roof(unit, origin);
  roof.box(id, {(left + right) / 2, top + 0.1f, (front + back) / 2}, {(right - left) / 2 + 0.25f, 0.1f, (back - front) / 2 + 0.25f}, [](Face f) {
    return f == PosY ? atlas::kRoof[0] : atlas::kPlinth[shadeOf(f)];
  }, bit(NegY), 1.5f);
  // Two watchtowers at the front corners, each with a lamp house on top.
  for (float tx : {left + 0.9f, right - 0.9f}) {
    roof.box(id, {tx, top + 0.9f, front + 0.9f}, {0.7f, 0.7f, 0.7f}, stone, bit(NegY), 1.5f);
    roof.box(id, {tx, top + 1.75f, front + 0.9f}, {0.45f, 0.15f, 0.45f}, [](Face f) {
      return f == PosY ? atlas::kRoof[0] : atlas::kTowerTop;
    }, bit(NegY));
    roof.box(id, {tx, top + 2.0f, front + 0.9f}, {0.85f, 0.08f, 0.85f}, [](Face f) {
      return f == PosY ? atlas::kRoof[0] : atlas::kRoof[2];
    });
  }
  ModelObjectData roofObj{"jail roof", 0, {roof.take()}};

  m.objects.push_back(std::move(wallObj));
  m.objects.push_back(std::move(gateObj));
  m.objects.push_back(std::move(roofObj));
  return m;
}

}  // namespace

void makeModels(Bundle& out) {
  out.add("grafika/veznice.dat", encodeModel(jailModel()));
  out.add("grafika/arrow.dat", encodeModel(arrowModel()));
  out.add("grafika/postava.dat", encodeModel(convictModel(false)));
  out.add("grafika/postava_smrt.dat", encodeModel(convictModel(true)));
  out.add("grafika/auto.dat", encodeModel(carModel()));
}

}  // namespace content
