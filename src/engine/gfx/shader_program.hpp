#pragma once
// The one way every GL program in the game is built: sources (from `shaders/` under the
// resource root, or from memory) get the version and precision header of the context's
// dialect, are compiled and linked, and a failure reports the driver's log with the file
// name. Needs a current GL context for everything but reading the files.
//
// Shader files hold no `#version` line: the helper writes
//   desktop GL 3.3 core:  #version 330 core
//   OpenGL ES 3.0:        #version 300 es, precision highp float/int, and #define ZATRA_GLES 1
// followed by the caller's defines and `#line 1`, so the log's line numbers are the file's.
//
//   std::string log;
//   auto prog = ShaderProgram::load(window.gles(), "quad.vert", "piece_preview.frag", &log);
//   if (!prog) ...;               // `log` says which file failed and why (also on stderr)
//   prog->use();
//   prog->set("u_tint", 1, 1, 1, 1);
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zatra::gfx {

// The header the helper puts before every stage (exposed for tests and tools).
std::string shader_header(bool gles, std::string_view defines = {});

// Reads `shaders/<file>` under the resource root. The name must be a relative path inside
// that folder (no "..", not absolute); nullopt with `error` set otherwise or when the file
// is missing or larger than 256 KiB.
std::optional<std::string> read_shader_file(std::string_view file, std::string* error = nullptr);

class ShaderProgram {
public:
    // Compiles both stages and links them. `defines` is inserted after the header, e.g.
    // "#define SLOTS 15\n". `name` only labels the log. nullptr on failure, with the log in
    // `log` (when given) and on stderr.
    static std::unique_ptr<ShaderProgram> build(bool gles, std::string_view vertex_source,
                                                std::string_view fragment_source, std::string* log = nullptr,
                                                std::string_view defines = {}, std::string_view name = "program");
    // The same from two files under `shaders/`.
    static std::unique_ptr<ShaderProgram> load(bool gles, std::string_view vertex_file, std::string_view fragment_file,
                                               std::string* log = nullptr, std::string_view defines = {});

    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    unsigned id() const { return id_; }
    void use() const;
    // A uniform's location (-1 when the program has none of that name); looked up once.
    int uniform(std::string_view name) const;
    // Setters for the program in use (call use() first); unknown names are ignored.
    void set(std::string_view name, int v) const;
    void set(std::string_view name, float x) const;
    void set(std::string_view name, float x, float y) const;
    void set(std::string_view name, float x, float y, float z) const;
    void set(std::string_view name, float x, float y, float z, float w) const;
    // A column-major 4x4 matrix.
    void set_mat4(std::string_view name, const float* m16) const;

private:
    explicit ShaderProgram(unsigned id) : id_(id) {}
    unsigned id_ = 0;
    mutable std::unordered_map<std::string, int> locations_;
};

}  // namespace zatra::gfx
