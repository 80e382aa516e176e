/*
 * Keeps a single list of GL functions and expands it to declare a table of function pointers, then
 * again in load() to fill that table. Because both expansions read the same list, a pointer can't
 * be declared without also being looked up. The order of use is to create a Functions, make a
 * context current, call load(), check its result, and then call GL through the members. The header
 * glcorearb.h supplies the pointer types, while the addresses are found at run time.
 */
#pragma once
// The OpenGL 3.3 core entry points the device uses, loaded through SDL once a context exists.
// Main thread only (the thread whose context is current).
#include <GL/glcorearb.h>

namespace platform::gfx::gl {

// Each entry passes X the pointer type and the function name without its gl prefix, in that order,
// which both expansions rely on. The name must match GL's spelling exactly, since it becomes the
// lookup string; a misspelt one still compiles. The type must belong to the same function, because
// load() uses reinterpret_cast and the compiler can't spot a mismatch. A repeated name fails to
// compile as a duplicate member. Every line but the last needs its backslash, and a // comment
// inside the list would swallow the entries after it.
#define DOVK_GL_FUNCTIONS(X)                                       \
  X(PFNGLGETSTRINGPROC, GetString)                                 \
  X(PFNGLGETSTRINGIPROC, GetStringi)                               \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                             \
  X(PFNGLGETERRORPROC, GetError)                                   \
  X(PFNGLENABLEPROC, Enable)                                       \
  X(PFNGLDISABLEPROC, Disable)                                     \
  X(PFNGLENABLEIPROC, Enablei)                                     \
  X(PFNGLDISABLEIPROC, Disablei)                                   \
  X(PFNGLVIEWPORTPROC, Viewport)                                   \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                               \
  X(PFNGLSCISSORPROC, Scissor)                                     \
  X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                         \
  X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi)                         \
  X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv)                         \
  X(PFNGLCOLORMASKIPROC, ColorMaski)                               \
  X(PFNGLCOLORMASKPROC, ColorMask)                                 \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                 \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)         \
  X(PFNGLBLENDCOLORPROC, BlendColor)                               \
  X(PFNGLSAMPLEMASKIPROC, SampleMaski)                             \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                 \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                 \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)             \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                 \
  X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate)             \
  X(PFNGLSTENCILMASKPROC, StencilMask)                             \
  X(PFNGLCULLFACEPROC, CullFace)                                   \
  X(PFNGLFRONTFACEPROC, FrontFace)                                 \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                             \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                         \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                               \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                         \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                               \
  X(PFNGLBUFFERDATAPROC, BufferData)                               \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                         \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                       \
  X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                     \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                       \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                             \
  X(PFNGLGENTEXTURESPROC, GenTextures)                             \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                       \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                             \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                         \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                               \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)           \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                         \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)     \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                         \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                             \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                             \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                       \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                             \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                 \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                 \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)               \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                     \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)               \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                     \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)       \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                             \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                               \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                     \
  X(PFNGLREADPIXELSPROC, ReadPixels)                               \
  X(PFNGLCLEARCOLORPROC, ClearColor)                               \
  X(PFNGLCLEARPROC, Clear)                                         \
  X(PFNGLCREATESHADERPROC, CreateShader)                           \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                           \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                         \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                             \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                   \
  X(PFNGLDELETESHADERPROC, DeleteShader)                           \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                         \
  X(PFNGLATTACHSHADERPROC, AttachShader)                           \
  X(PFNGLDETACHSHADERPROC, DetachShader)                           \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                             \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                           \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                 \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                         \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                               \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)             \
  X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv)     \
  X(PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, GetActiveUniformBlockName) \
  X(PFNGLGETACTIVEUNIFORMSIVPROC, GetActiveUniformsiv)             \
  X(PFNGLGETACTIVEUNIFORMNAMEPROC, GetActiveUniformName)           \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)               \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                 \
  X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib)                     \
  X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                 \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                     \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)               \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                     \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)     \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)             \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)           \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                               \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)       \
  X(PFNGLFLUSHPROC, Flush)                                         \
  X(PFNGLFINISHPROC, Finish)

// The members are plain pointers, called like functions, as in gl.Enable(GL_BLEND) for an instance
// named gl. The struct owns nothing and has no cleanup; copying it copies the addresses. It
// doesn't record which context they came from, and on some platforms, Windows among them,
// addresses can differ between contexts, so call load() again after changing context. Each load()
// overwrites every pointer. When it returns false the table is partly filled: found functions are
// set, missing ones are null, and calling a null one is undefined behaviour.
struct Functions {
// The null initializer gives every pointer a known value before load() runs, so an unloaded entry
// can be tested. The semicolon belongs in this macro because the list puts no separator between
// its entries.
#define DOVK_GL_DECLARE(type, name) type name = nullptr;
  // Expands to one member per entry; X(PFNGLENABLEPROC, Enable) becomes "PFNGLENABLEPROC Enable =
  // nullptr;". The helper macro is undefined straight afterwards so that it doesn't leak into
  // files including this header, while DOVK_GL_FUNCTIONS has to stay defined because load()
  // expands it in another file.
  DOVK_GL_FUNCTIONS(DOVK_GL_DECLARE)
#undef DOVK_GL_DECLARE
  // Loads every entry point from the current context; false when one is missing.
  bool load();
};

}  // namespace platform::gfx::gl
