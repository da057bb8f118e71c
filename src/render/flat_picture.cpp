#include "render/flat_picture.h"

#include <GL/gl.h>

#include "render/draw_record.h"
#include "render/gl_guards.h"

namespace render {

void drawFlatPicture(unsigned texture, uint64_t version, float x0, float y0, float x1, float y1) {
  if (DrawRecord* record = activeDrawRecord()) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Picture;
    c.texture = texture;
    c.version = version;
    c.points = {{x0, y0}, {x1, y1}};
    record->add(std::move(c));
    return;
  }
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  const FlatProjection flat(FlatProjection::YAxis::Down);
  const MatrixGuard modelview;
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(x0, y0);
  glTexCoord2f(0, 1); glVertex2f(x0, y1);
  glTexCoord2f(1, 1); glVertex2f(x1, y1);
  glTexCoord2f(1, 0); glVertex2f(x1, y0);
  glEnd();
  glPopAttrib();
}

}  // namespace render
