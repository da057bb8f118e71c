/*
 * Draws a texture unlit into a rectangle of the virtual screen with fixed-function GL, or, while a
 * draw record is active, only appends a Picture command holding the texture, its version and the
 * two corners. The other functions upload RGBA pixels as a mipmapped texture for it and delete
 * such a texture, treating name 0 as none on both sides.
 */
#include "render/flat_picture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "render/draw_record.h"
#include "render/gl_guards.h"

namespace render {

void drawFlatPicture(unsigned texture, uint64_t version, float x0, float y0, float x1, float y1) {
  // With a record active nothing reaches GL: the command is added and the call returns.
  if (DrawRecord* record = activeDrawRecord()) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Picture;
    c.texture = texture;
    c.version = version;
    c.points = {{x0, y0}, {x1, y1}};
    record->add(std::move(c));
    return;
  }
  // Saves the enables, texture binding and environment, colour and blend state that the calls
  // below change, so glPopAttrib restores them; the matrices are restored by the guards when the
  // function's scope ends.
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  const FlatProjection flat(FlatProjection::YAxis::Down);
  const MatrixGuard modelview;
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  // GL_REPLACE keeps the current colour left by earlier drawing from tinting the picture.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  // Texture row t = 0, the first row uploaded, lands on the y0 edge.
  glTexCoord2f(0, 0); glVertex2f(x0, y0);
  glTexCoord2f(0, 1); glVertex2f(x0, y1);
  glTexCoord2f(1, 1); glVertex2f(x1, y1);
  glTexCoord2f(1, 0); glVertex2f(x1, y0);
  glEnd();
  glPopAttrib();
}

}  // namespace render

namespace render {

unsigned uploadPictureTexture(int width, int height, const uint8_t* rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // A failed name generation returns 0, which deletePictureTexture ignores.
  if (texture == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Drawn 1:1 as the preview (nearest keeps the cells sharp) and at a tenth beside the
  // rows, where the mipmaps average the cells instead of picking a few.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Set before glTexImage2D so the upload builds the mipmap levels that the LINEAR_MIPMAP_LINEAR
  // minifying filter needs.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return texture;
}

void deletePictureTexture(unsigned texture) {
  if (texture == 0) return;
  const GLuint name = texture;
  glDeleteTextures(1, &name);
}

}  // namespace render
