#pragma once
// A 3D backend that keeps what it was asked instead of drawing: tests and benchmarks count
// draw calls and look at their order, instances and state without a GL context.
#include "engine/gfx3d/renderer3d.hpp"

namespace zatra::gfx3d {

class RecordingBackend3D final : public Backend3D {
public:
    struct Draw {
        DrawCommand command;
        std::vector<Instance> instances;  // kept only while keep_instances is on
    };
    bool keep_instances = true;
    int frames = 0, clears = 0;
    FrameSetup last_setup;
    std::vector<Draw> draws;  // of the last frame

    void begin(const FrameSetup& setup) override {
        ++frames;
        clears += setup.clear ? 1 : 0;
        last_setup = setup;
        draws.clear();
    }
    void draw(const DrawList& list) override {
        for (const DrawCommand& c : list.commands) {
            Draw d{c, {}};
            if (keep_instances)
                d.instances.assign(list.instances.begin() + static_cast<std::ptrdiff_t>(c.first),
                                   list.instances.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));
            draws.push_back(std::move(d));
        }
    }
    gfx::Image read_pixels(int width, int height) override { return gfx::Image(width, height); }
};

}  // namespace zatra::gfx3d
