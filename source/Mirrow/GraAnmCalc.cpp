// Evaluation of a player's frame: every matrix node between its keys, composed down the layer
// tree, then every request's rectangle, vertices, hit box and layer results.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmPlayer.h"
#include "source/Mirrow/MirrowMath.h"

namespace Dovk::Mirrow {

namespace {

// What keyLerp hands to calcCore for one request. Columns and rows of 0 mean a plain quad;
// otherwise only the first meshVertexCount entries of the mesh arrays hold values.
struct SLerpOut {
  float rect[4];
  float pivot[2];
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  // Mesh vertices as floats: x, y, u, v; colours copied.
  float mesh[kMeshMaxVertices][4];
  std::uint32_t meshColour[kMeshMaxVertices];
};

// Takes one key as it is, without blending. With a null mesh the grid size is not touched, so the
// caller has to zero it first.
void takeKey(SLerpOut& out, const SAnmKey& key, const SAnmMesh* mesh) {
  for (int i = 0; i < 4; ++i) out.rect[i] = static_cast<float>(key.rect[i]);
  out.pivot[0] = key.pivotX;
  out.pivot[1] = key.pivotY;
  if (mesh != nullptr) {
    out.columns = mesh->columns;
    out.rows = mesh->rows;
    const std::uint32_t count = meshVertexCount(mesh->columns, mesh->rows);
    for (std::uint32_t v = 0; v < count; ++v) {
      out.mesh[v][0] = mesh->vertices[v].x;
      out.mesh[v][1] = mesh->vertices[v].y;
      out.mesh[v][2] = mesh->vertices[v].u;
      out.mesh[v][3] = mesh->vertices[v].v;
      out.meshColour[v] = meshColour(mesh->vertices[v]);
    }
  }
}

// Rectangle, pivot and mesh of a request's key pair at frame f, with the request's lerp type.
void keyLerp(SLerpOut& out, const SAnmKey& key, std::uint8_t lerp, const SAnmKey* next, const SAnmMesh* mesh,
             const SAnmMesh* nextMesh, float f) {
  // calcCore reuses one SLerpOut for all requests, so without this reset a request with no mesh
  // would be drawn with the grid of the one before.
  out.columns = out.rows = 0;
  // The first key holds up to its own frame, when there is no next key, and for the two types that
  // do not blend. The null test has to come before next->frame is read below.
  if (f <= static_cast<float>(key.frame) || next == nullptr || lerp == LERP_TYPE_INHERIT || lerp == LERP_TYPE_STEP) {
    takeKey(out, key, mesh);
    return;
  }
  if (f >= static_cast<float>(next->frame)) {
    takeKey(out, *next, nextMesh);
    return;
  }
  // d is the next key's weight in percent and e the first key's. At d = 25, a rectangle value
  // going from 40 to 80 gives (40 * 75 + 80 * 25) * 0.01 = 50.
  const float d = lerpPercent(lerp, key.lerpParam, f, static_cast<float>(key.frame), static_cast<float>(next->frame));
  const float e = 100.0f - d;
  // With keepRect the rectangle and pivot stay at the first key's values until the next key's
  // frame is reached; the mesh below is blended all the same.
  if (key.keepRect != 0) {
    for (int i = 0; i < 4; ++i) out.rect[i] = static_cast<float>(key.rect[i]);
    out.pivot[0] = key.pivotX;
    out.pivot[1] = key.pivotY;
  } else {
    for (int i = 0; i < 4; ++i)
      out.rect[i] = (static_cast<float>(key.rect[i]) * e + static_cast<float>(next->rect[i]) * d) * 0.01f;
    out.pivot[0] = (key.pivotX * e + next->pivotX * d) * 0.01f;
    out.pivot[1] = (key.pivotY * e + next->pivotY * d) * 0.01f;
  }
  // Vertices are blended pair by pair, which only makes sense for grids of equal size. Otherwise
  // the grid size stays 0 and the request is drawn as a plain quad between the two keys.
  if (mesh != nullptr && nextMesh != nullptr && mesh->columns == nextMesh->columns && mesh->rows == nextMesh->rows) {
    out.columns = mesh->columns;
    out.rows = mesh->rows;
    const std::uint32_t count = meshVertexCount(mesh->columns, mesh->rows);
    for (std::uint32_t v = 0; v < count; ++v) {
      const SAnmMeshVertex& a = mesh->vertices[v];
      const SAnmMeshVertex& b = nextMesh->vertices[v];
      out.mesh[v][0] = (a.x * e + b.x * d) * 0.01f;
      out.mesh[v][1] = (a.y * e + b.y * d) * 0.01f;
      out.mesh[v][2] = (a.u * e + b.u * d) * 0.01f;
      out.mesh[v][3] = (a.v * e + b.v * d) * 0.01f;
      out.meshColour[v] = blendColour(meshColour(a), meshColour(b), e, d);
    }
  }
}

// Points are row vectors: the translation sits in row 3 of the matrix.
void transform(const float m[4][4], float x, float y, float z, float out[3]) {
  out[0] = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
  out[1] = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
  out[2] = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
}

// With row vectors the product applies a first and then b. out must not be a or b, because it is
// written while both are still being read.
void multiply(const float a[4][4], const float b[4][4], float out[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
      out[r][c] = sum;
    }
  }
}

// Per byte: the corners blended at (fx, fy).
std::uint32_t bilinear(const std::uint32_t corner[4], float fx, float fy) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float c0 = static_cast<float>((corner[0] >> shift) & 0xFF);
    const float c1 = static_cast<float>((corner[1] >> shift) & 0xFF);
    const float c2 = static_cast<float>((corner[2] >> shift) & 0xFF);
    const float c3 = static_cast<float>((corner[3] >> shift) & 0xFF);
    // Corners are in the order top left, top right, bottom left, bottom right. With 0 on the left
    // and 100 on the right, fx = 0.25 gives 25 at any fy.
    const float value = (c0 * (1 - fx) + c1 * fx) * (1 - fy) + (c2 * (1 - fx) + c3 * fx) * fy;
    std::int32_t byte = toInt(value);
    // A value outside 0 to 255 would spill into the neighbouring channels when shifted into place.
    byte = byte < 0 ? 0 : (byte > 255 ? 255 : byte);
    out |= static_cast<std::uint32_t>(byte) << shift;
  }
  return out;
}

// The values a share t (0 to 1) of the way from `from` to `to`.
SAnmKeyValues blendValues(const SAnmKeyValues& from, const SAnmKeyValues& to, float t) {
  const float d = t * 100.0f;
  const float e = 100.0f - d;
  // Starting from a copy of the target means that fields not blended below, such as frm, come from
  // `to`.
  SAnmKeyValues v = to;
  v.x = (from.x * e + to.x * d) / 100.0f;
  v.y = (from.y * e + to.y * d) / 100.0f;
  v.sx = (from.sx * e + to.sx * d) / 100.0f;
  v.sy = (from.sy * e + to.sy * d) / 100.0f;
  v.rot = (from.rot * e + to.rot * d) / 100.0f;
  for (int c = 0; c < 4; ++c) v.colour[c] = blendColour(from.colour[c], to.colour[c], e, d);
  return v;
}

}  // namespace

// Works in two passes over the player's lists. The first must be complete before the second
// starts, since requests read the world matrix, colours and rotation of their node, and the boxes
// are measured from node 0, which must exist.
void CGraAnmPlayer::calcCore() {
  // Phase A: the nodes, parents before children (creation order). A blend between sequences
  // starts each tagged layer from its pose before the change.
  pose_.clear();
  // 5 of 20 frames done gives 0.25. A length of 0 gives 1, which means no blend and also avoids
  // the division by zero.
  const float blendShare = blendFrames_ > 0.0f ? blendDone_ / blendFrames_ : 1.0f;
  for (std::int32_t i = 0; i < mtxPlusCnt_; ++i) {
    SAnmMtxPlus& node = *anmDrawMtx_[i];
    SAnmKeyValues v = node.key1;
    // Two keys on the same frame leave no span to blend over, so the node then keeps key1 as it
    // is.
    if (node.lerp != LERP_TYPE_INHERIT && node.lerp != LERP_TYPE_STEP && node.key1.frm != node.key2.frm) {
      const float d = lerpPercent(node.lerp, node.lerpParam, node.curFrame, node.key1.frm, node.key2.frm);
      const float e = 100.0f - d;
      v.x = (node.key1.x * e + node.key2.x * d) / 100.0f;
      v.y = (node.key1.y * e + node.key2.y * d) / 100.0f;
      v.sx = (node.key1.sx * e + node.key2.sx * d) / 100.0f;
      v.sy = (node.key1.sy * e + node.key2.sy * d) / 100.0f;
      v.rot = (node.key1.rot * e + node.key2.rot * d) / 100.0f;
      for (int c = 0; c < 4; ++c) v.colour[c] = blendColour(node.key1.colour[c], node.key2.colour[c], e, d);
    }
    if (node.tag != 0) {
      // A tag with no earlier pose is not blended and shows its new values at once.
      if (blendShare < 1.0f) {
        const auto from = blendFrom_.find(node.tag);
        if (from != blendFrom_.end()) v = blendValues(from->second, v, blendShare);
      }
      // Stores the layer's own values after the blend but before the parent is applied.
      pose_[node.tag] = v;
    }
    const float cosR = std::cos(v.rot);
    const float sinR = std::sin(v.rot);
    // Scales, then rotates, then moves: with sx = 2, no rotation and x = 10, a point at 3 lands at
    // 16.
    const float local[4][4] = {
        {v.sx * cosR, v.sx * sinR, 0, 0}, {-v.sy * sinR, v.sy * cosR, 0, 0}, {0, 0, 1, 0}, {v.x, v.y, 0, 1}};
    if (node.parent != nullptr) {
      // The local matrix comes first, so a point passes through this node and then its parent. The
      // parent's world matrix must already be this frame's, which the creation order ensures.
      multiply(local, node.parent->world, node.world);
    } else {
      std::memcpy(node.world, local, sizeof local);
      // Only nodes without a parent take the depth directly; their children receive it through the
      // matrix product.
      if (worldMode_ != 0) node.world[3][2] = posZ_;
    }
    for (int c = 0; c < 4; ++c) {
      node.colour[c] = v.colour[c];
      // The parent's colour already includes its own ancestors, so a tint runs down the tree.
      // noInherit cuts it off here, and the children then start from this node's own colour.
      if (node.parent != nullptr && node.noInherit == 0)
        node.colour[c] = multiplyColour(v.colour[c], node.parent->colour[c], node.bright != 0);
    }
    node.rotation = v.rot;
  }

  // Phase B: the requests.
  const float rootX = anmDrawMtx_[0]->world[3][0];
  const float rootY = anmDrawMtx_[0]->world[3][1];
  SLerpOut lerp;
  for (std::uint32_t r = 0; r < mainList_.count; ++r) {
    SAnmDrawRq& rq = *mainList_.items[r];
    const SAnmMtxPlus& node = *rq.node;
    const SAnmKey& key = *rq.pKey;
    keyLerp(lerp, key, rq.lerp, rq.pKeyNxt, rq.mesh, rq.meshNxt, node.curFrame);
    // Positions and texture coordinates below are built from these whole numbers, while the pivot
    // keeps its fraction.
    for (int i = 0; i < 4; ++i) rq.rect[i] = toInt(lerp.rect[i]);
    rq.rotation = node.rotation;
    for (int c = 0; c < 4; ++c) rq.vertexColour[c] = node.colour[c];
    rq.layerPos[0] = node.world[3][0];
    rq.layerPos[1] = node.world[3][1];
    rq.layerPos[2] = rq.depth;
    // Cleared up front because the two early exits below leave the request without vertices.
    rq.vertexCount = 0;
    const float x = static_cast<float>(rq.rect[0]);
    const float y = static_cast<float>(rq.rect[1]);
    const float w = static_cast<float>(rq.rect[2]);
    const float h = static_cast<float>(rq.rect[3]);
    const float px = lerp.pivot[0];
    const float py = lerp.pivot[1];
    if (w == 0.0f || h == 0.0f) rq.texture = nullptr;
    // Texture coordinates are divided by this size, so a size that is not positive must be
    // replaced. At 256, a texel position of 64 becomes 0.25.
    const float texW = rq.texWidth > 0 ? static_cast<float>(rq.texWidth) : 256.0f;
    const float texH = rq.texHeight > 0 ? static_cast<float>(rq.texHeight) : 256.0f;
    const bool flipH = (key.flags & KEY_FLAG_FLIP_H) != 0;
    const bool flipV = (key.flags & KEY_FLAG_FLIP_V) != 0;
    // A flip swaps only the texture edges and leaves the corner positions alone: x = 16 and w = 32
    // give uL = 48 and uR = 16.
    const float uL = flipH ? x + w : x;
    const float uR = flipH ? x : x + w;
    const float vT = flipV ? y + h : y;
    const float vB = flipV ? y : y + h;

    // Sets the box from two opposite corners in layer space, measured from node 0. The corners go
    // in at z 0, so the request's depth plays no part.
    auto boxFrom = [&](float ax, float ay, float bx, float by) {
      float p0[3];
      float p1[3];
      transform(node.world, ax, ay, 0.0f, p0);
      transform(node.world, bx, by, 0.0f, p1);
      float bw = p1[0] - p0[0];
      float bh = p1[1] - p0[1];
      rq.box[0] = p0[0] - rootX;
      rq.box[1] = p0[1] - rootY;
      // A mirrored layer can put the second corner left of the first. Corners at 50 and 20 give a
      // width of -30, which becomes a start of 20 and a width of 30.
      if (bw < 0) {
        rq.box[0] += bw;
        bw = -bw;
      }
      if (bh < 0) {
        rq.box[1] += bh;
        bh = -bh;
      }
      rq.box[2] = bw;
      rq.box[3] = bh;
    };

    // Such a request yields only a box: it skips the vertices and the callback.
    if ((key.flags & KEY_FLAG_SCREEN_HIT) != 0) {
      // No projection reaches the component: the box stays in layer space like any hit box.
      boxFrom(-px, -py, w - px, h - py);
      continue;
    }
    auto* vertices = static_cast<SMirrowVertex*>(rq.vertices);
    if (vertices == nullptr) continue;
    const std::uint32_t cells = lerp.columns * lerp.rows;
    if (cells == 0) {
      // Same corner order as node.colour, so index i fits both. The pivot lies at the layer's
      // origin: w = 64 with a pivot of 32 spans -32 to 32.
      const float corners[4][4] = {
          {-px, -py, uL, vT}, {w - px, -py, uR, vT}, {-px, h - py, uL, vB}, {w - px, h - py, uR, vB}};
      for (int i = 0; i < 4; ++i) {
        float p[3];
        transform(node.world, corners[i][0], corners[i][1], rq.depth, p);
        vertices[i] = {p[0], p[1], p[2], node.colour[i], corners[i][2] / texW, corners[i][3] / texH};
      }
      rq.vertexCount = 4;
      // A circle around the pivot, with w as its radius rather than its diameter. The radius is
      // measured after the transform, so it follows the layer's horizontal scale: w = 20 at scale
      // 1.5 gives 30.
      if (key.hitType == 2) {
        float centre[3];
        float edge[3];
        transform(node.world, 0.0f, 0.0f, 0.0f, centre);
        transform(node.world, w, 0.0f, 0.0f, edge);
        const float radius =
            std::sqrt((edge[0] - centre[0]) * (edge[0] - centre[0]) + (edge[1] - centre[1]) * (edge[1] - centre[1]));
        rq.box[0] = centre[0] - rootX;
        rq.box[1] = centre[1] - rootY;
        rq.box[2] = radius;
        rq.box[3] = radius;
      } else if (key.hitType != 0) {
        boxFrom(-px, -py, w - px, h - py);
      }
    } else {
      const std::uint32_t columns = lerp.columns;
      const std::uint32_t rows = lerp.rows;
      // Both the request and its key must ask for the bright range.
      const bool doubleRange = rq.bright != 0 && (key.flags & KEY_FLAG_BRIGHT) != 0;
      // fx and fy are shares of the rectangle, and the mesh values are offsets from that even
      // grid. With w = 100, a pivot of 50, fx = 0.5 and an offset of 3, x is 50 - 50 + 3 = 3.
      auto point = [&](std::uint32_t vertex, float fx, float fy, SMirrowVertex& out) {
        const float* m = lerp.mesh[vertex];
        float p[3];
        transform(node.world, fx * w - px + m[0], fy * h - py + m[1], rq.depth, p);
        // When flipped, uL is already the far edge, so the coordinate counts down from it.
        const float u = (flipH ? uL - fx * w : uL + fx * w) + m[2];
        const float v = (flipV ? vT - fy * h : vT + fy * h) + m[3];
        std::uint32_t colour;
        if (key.noInherit != 0) {
          colour = rq.colourMode == 1 ? rq.colourOverride : lerp.meshColour[vertex];
        } else {
          colour = lerp.meshColour[vertex];
          if (rq.colourMode == 0) colour = multiplyColour(colour, rq.colourOverride, false);
          // The layer has only four corner colours, so its tint is interpolated at the vertex's
          // place in the grid.
          colour = multiplyColour(colour, bilinear(node.colour, fx, fy), doubleRange);
        }
        out = {p[0], p[1], p[2], colour, u / texW, v / texH};
      };
      SMirrowVertex* out = vertices;
      for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::uint32_t column = 0; column < columns; ++column) {
          const float fx0 = static_cast<float>(column) / static_cast<float>(columns);
          const float fx1 = static_cast<float>(column + 1) / static_cast<float>(columns);
          const float fy0 = static_cast<float>(row) / static_cast<float>(rows);
          const float fy1 = static_cast<float>(row + 1) / static_cast<float>(rows);
          SMirrowVertex tl, tr, bl, br, centre;
          point(row * (columns + 1) + column, fx0, fy0, tl);
          point(row * (columns + 1) + column + 1, fx1, fy0, tr);
          point((row + 1) * (columns + 1) + column, fx0, fy1, bl);
          point((row + 1) * (columns + 1) + column + 1, fx1, fy1, br);
          // Cell centres are stored after all grid corners. In a 2 by 2 mesh the corners are 0 to
          // 8 and the centres 9 to 12, so the last cell uses corners 4, 5, 7 and 8 and centre 12.
          point((columns + 1) * (rows + 1) + row * columns + column, (fx0 + fx1) * 0.5f, (fy0 + fy1) * 0.5f, centre);
          // Four triangles around the centre, one for each side of the cell, written out in full
          // with shared corners repeated.
          const SMirrowVertex cell[12] = {tl, tr, centre, tr, br, centre, br, bl, centre, bl, tl, centre};
          std::memcpy(out, cell, sizeof cell);
          out += 12;
        }
      }
      // The vertex memory must have room for this many: a 2 by 2 mesh writes 48 vertices.
      rq.vertexCount = cells * 12;
    }
    // Called last, so that the callback gets finished vertices and their count. A return of 1
    // takes the request out of drawing, though its box stays set.
    if (requestCallback_ != nullptr &&
        requestCallback_(this, vertices, static_cast<std::int32_t>(rq.vertexCount)) == 1) {
      rq.disabled = 1;
      rq.texture = nullptr;
    }
  }
}

}  // namespace Dovk::Mirrow
