/*
 * Draws objects with fixed-function OpenGL. ApplyObjectTransform multiplies one frame's key into
 * the current model-view matrix, and DrawObjectWireframe then emits the mesh's faces under that
 * matrix.
 */
#include "app/ObjectDrawing.h"

#include <GL/gl.h>

#include "model/VMRObject.h"
#include "model/ptd_ObjectKey.h"

void ApplyObjectTransform(const ptd_ObjectKey& key) {
  // Matrices apply right to left: T * S * Rz * Ry * Rx.
  glTranslated(key.m_posX, key.m_posY, key.m_posZ);
  glScaled(key.m_scaleX, key.m_scaleY, key.m_scaleZ);
  glRotated(key.m_rotZ, 0.0, 0.0, 1.0);
  glRotated(key.m_rotY, 0.0, 1.0, 0.0);
  glRotated(key.m_rotX, 1.0, 0.0, 0.0);
}

void DrawObjectWireframe(const VMRObject& object) {
  const size_t vertexCount = object.m_vertices.size();
  for (const auto& face : object.m_faces) {
    // A face with a corner index outside the vertex list is skipped, so the indexing below cannot
    // run past the end of m_vertices.
    if (!face->HasValidIndices(vertexCount)) continue;
    const VMRVertex& a = *object.m_vertices[static_cast<size_t>(face->m_a)];
    const VMRVertex& b = *object.m_vertices[static_cast<size_t>(face->m_b)];
    const VMRVertex& c = *object.m_vertices[static_cast<size_t>(face->m_c)];
    // Each triangle gets its own loop, so an edge shared by two faces is drawn twice.
    glBegin(GL_LINE_LOOP);
    glVertex3f(a.m_x, a.m_y, a.m_z);
    glVertex3f(b.m_x, b.m_y, b.m_z);
    glVertex3f(c.m_x, c.m_y, c.m_z);
    glEnd();
  }
}
