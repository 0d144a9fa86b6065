/*
 * Turns shader sources into linked GL programs. load() reads two files and hands them to build(),
 * which puts the same header before both stages, compiles, links and wraps the program id in an
 * object that deletes it. A failure at any stage frees the GL objects made so far, reports to
 * stderr and to the optional log, and yields null. The setters then find uniforms by name through
 * a cache of locations.
 */
#include "engine/gfx/shader_program.hpp"

#include "engine/storage.hpp"

#include <epoxy/gl.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace zatra::gfx {

std::string shader_header(bool gles, std::string_view defines) {
    std::string h = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n#define ZATRA_GLES 1\n"
                         : "#version 330 core\n";
    h += defines;
    // Defines such as "#define SLOTS 15" may come without a line end; the directive after them
    // must start on a line of its own.
    if (!h.empty() && h.back() != '\n') h += '\n';
    h += "#line 1\n";
    return h;
}

std::optional<std::string> read_shader_file(std::string_view file, std::string* error) {
    const std::filesystem::path rel{std::string(file)};
    // A Windows name like "C:x" is relative yet has a root name, and joining it would drop the
    // shaders folder, so both are tested.
    bool inside = !file.empty() && rel.is_relative() && !rel.has_root_name();
    // Compares whole path parts: "sub/../x.vert" is refused, while "a..b.vert" passes.
    for (const auto& part : rel)
        if (part == "..") inside = false;
    if (!inside) {
        if (error) *error = "shader name '" + std::string(file) + "' is not a file inside shaders/";
        return std::nullopt;
    }
    std::string why;
    auto text = read_file(resource_root() / "shaders" / rel, 256 * 1024, &why);
    if (!text && error) *error = "cannot read shaders/" + std::string(file) + ": " + why;
    return text;
}

namespace {

std::string info_log(GLuint object, bool program) {
    GLint len = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    // GL's length includes the closing zero and is 0 when there is no log; at least one zeroed
    // byte keeps the string below terminated.
    std::vector<char> buf(static_cast<std::size_t>(std::max(len, 1)), '\0');
    if (program)
        glGetProgramInfoLog(object, len, nullptr, buf.data());
    else
        glGetShaderInfoLog(object, len, nullptr, buf.data());
    return std::string(buf.data());
}

// Returns a shader the caller must delete, or 0 after deleting it here.
GLuint compile(GLenum kind, const std::string& header, std::string_view body, std::string_view name, std::string* log) {
    const GLuint s = glCreateShader(kind);
    const char* parts[2] = {header.c_str(), body.data()};
    // Explicit lengths are needed because a string_view need not end in a zero byte.
    const GLint lens[2] = {static_cast<GLint>(header.size()), static_cast<GLint>(body.size())};
    glShaderSource(s, 2, parts, lens);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    const std::string msg = std::string(name) + (kind == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
                            " does not compile: " + info_log(s, false);
    std::fprintf(stderr, "zatra: %s\n", msg.c_str());
    if (log) *log = msg;
    glDeleteShader(s);
    return 0;
}

}  // namespace

std::unique_ptr<ShaderProgram> ShaderProgram::build(bool gles, std::string_view vertex_source,
                                                    std::string_view fragment_source, std::string* log,
                                                    std::string_view defines, std::string_view name) {
    const std::string header = shader_header(gles, defines);
    const GLuint vs = compile(GL_VERTEX_SHADER, header, vertex_source, name, log);
    if (!vs) return nullptr;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, header, fragment_source, name, log);
    if (!fs) {
        glDeleteShader(vs);
        return nullptr;
    }
    const GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    // A shader that is still attached is only marked for deletion, so both are detached first; the
    // linked program no longer needs them.
    glDetachShader(prog, vs);
    glDetachShader(prog, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (!linked) {
        const std::string msg = std::string(name) + " does not link: " + info_log(prog, true);
        std::fprintf(stderr, "zatra: %s\n", msg.c_str());
        if (log) *log = msg;
        glDeleteProgram(prog);
        return nullptr;
    }
    // Success empties the log, so a caller reusing one string does not see an earlier failure.
    if (log) log->clear();
    return std::unique_ptr<ShaderProgram>(new ShaderProgram(prog));
}

std::unique_ptr<ShaderProgram> ShaderProgram::load(bool gles, std::string_view vertex_file,
                                                   std::string_view fragment_file, std::string* log,
                                                   std::string_view defines) {
    std::string err;
    auto vs = read_shader_file(vertex_file, &err);
    // The fragment file is not read once the vertex file has failed, so `err` keeps the first
    // reason.
    auto fs = vs ? read_shader_file(fragment_file, &err) : std::nullopt;
    if (!vs || !fs) {
        std::fprintf(stderr, "zatra: %s\n", err.c_str());
        if (log) *log = err;
        return nullptr;
    }
    // Both files are in the label and compile() adds the stage, as in "quad.vert +
    // piece_preview.frag (fragment) does not compile: ...".
    const std::string name = std::string(vertex_file) + " + " + std::string(fragment_file);
    return build(gles, *vs, *fs, log, defines, name);
}

ShaderProgram::~ShaderProgram() {
    if (id_) glDeleteProgram(id_);
}

void ShaderProgram::use() const { glUseProgram(id_); }

int ShaderProgram::uniform(std::string_view name) const {
    auto it = locations_.find(std::string(name));
    if (it != locations_.end()) return it->second;
    const std::string key(name);
    const int loc = glGetUniformLocation(id_, key.c_str());
    // A location of -1 is stored as well, so a missing name asks the driver just once. Locations
    // stay valid because the program is never linked again.
    locations_.emplace(key, loc);
    return loc;
}

void ShaderProgram::set(std::string_view name, int v) const {
    // 0 is a valid location, so only negative ones are skipped. The argument's type picks the GL
    // call: samplers need this int form, while a float uniform needs 1.0f rather than 1.
    if (const int l = uniform(name); l >= 0) glUniform1i(l, v);
}
void ShaderProgram::set(std::string_view name, float x) const {
    if (const int l = uniform(name); l >= 0) glUniform1f(l, x);
}
void ShaderProgram::set(std::string_view name, float x, float y) const {
    if (const int l = uniform(name); l >= 0) glUniform2f(l, x, y);
}
void ShaderProgram::set(std::string_view name, float x, float y, float z) const {
    if (const int l = uniform(name); l >= 0) glUniform3f(l, x, y, z);
}
void ShaderProgram::set(std::string_view name, float x, float y, float z, float w) const {
    if (const int l = uniform(name); l >= 0) glUniform4f(l, x, y, z, w);
}
void ShaderProgram::set_mat4(std::string_view name, const float* m16) const {
    // GL_FALSE means no transpose: the 16 floats are taken column by column, with a translation in
    // elements 12 to 14.
    if (const int l = uniform(name); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, m16);
}

}  // namespace zatra::gfx
