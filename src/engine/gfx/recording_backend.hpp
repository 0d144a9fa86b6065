#pragma once
// A drawing backend that keeps what it was asked instead of drawing: for tests and
// benchmarks that count draw calls and look at batches without a GL context.
#include "engine/gfx/batch_renderer.hpp"

#include <vector>

namespace zatra::gfx {

class RecordingBackend final : public DrawBackend {
public:
    struct Draw {
        unsigned texture;                // the first picture (0: none)
        std::vector<unsigned> textures;  // every picture of the batch, by slot
        std::vector<QuadVertex> verts;
    };
    // A quad drawn with a program of its own.
    struct ProgramDraw {
        const ShaderProgram* program;
        std::vector<std::string> uniforms;  // names, values first, then textures
        std::vector<unsigned> textures;
        std::vector<QuadVertex> verts;
    };
    // Off: draws are counted but their vertices not kept.
    bool keep_vertices = true;
    std::vector<Draw> draws;
    std::vector<ProgramDraw> program_draws;
    // Every draw of either kind in order: false for a batch, true for a program quad.
    std::vector<bool> order;
    std::vector<unsigned> created, deleted;
    std::vector<Image> uploads;  // kept only with keep_vertices
    Color last_clear{0, 0, 0, 0};
    int atlas_resets = 0, atlas_writes = 0, clears = 0;
    int atlas_size = 0;  // of the last reset
    // On: offers picture atlas pages (off, every picture gets a texture of its own).
    bool pages = false;
    std::vector<unsigned> page_ids;
    int page_writes = 0, page_finishes = 0;
    unsigned next_id = 100;

    unsigned create_texture(const Image& img, bool) override {
        if (keep_vertices) uploads.push_back(img);
        created.push_back(next_id);
        return next_id++;
    }
    void delete_texture(unsigned id) override { deleted.push_back(id); }
    unsigned create_page(int) override {
        if (!pages) return 0;
        page_ids.push_back(next_id);
        return next_id++;
    }
    // What went into pages, kept only with keep_vertices.
    struct PageWrite {
        unsigned page;
        int x, y;
        Image image;
    };
    std::vector<PageWrite> page_written;
    void write_page(unsigned page, int x, int y, const Image& img) override {
        ++page_writes;
        if (keep_vertices) page_written.push_back({page, x, y, img});
    }
    void finish_page(unsigned) override { ++page_finishes; }
    void reset_atlas(int size) override {
        ++atlas_resets;
        atlas_size = size;
    }
    void write_atlas(int, int, int, int, const std::uint8_t*) override { ++atlas_writes; }
    void clear(Vec2, Color c) override {
        ++clears;
        last_clear = c;
    }
    void draw(Vec2, const unsigned* textures, int n, const QuadVertex* v, std::size_t quads) override {
        draws.push_back({n > 0 ? textures[0] : 0u, std::vector<unsigned>(textures, textures + n),
                         keep_vertices ? std::vector<QuadVertex>(v, v + quads * 4) : std::vector<QuadVertex>{}});
        order.push_back(false);
    }
    void draw_program(Vec2, const ShaderProgram& program, const Uniforms& u, const unsigned* textures,
                      const QuadVertex* v, const float*) override {
        ProgramDraw d{&program, {}, std::vector<unsigned>(textures, textures + u.textures.size()), {v, v + 4}};
        for (const auto& value : u.values) d.uniforms.push_back(value.name);
        for (const auto& t : u.textures) d.uniforms.push_back(t.first);
        program_draws.push_back(std::move(d));
        order.push_back(true);
    }
    Image read_pixels(int w, int h) override { return Image(w, h); }
};

}  // namespace zatra::gfx
