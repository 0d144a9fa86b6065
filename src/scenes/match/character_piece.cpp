/*
 * Shows one unit as a small tree of nodes: a picture, two labels, a tool badge, a shadow and a hit
 * box, animated by tweens. The pictures are packed into one PieceAtlas image, so pieces can share
 * the PieceKit's materials and differ by uv rect and per-mesh values. After an addition to the
 * atlas, sync_texture() has to run before the materials show it. When the atlas grows, the uv
 * rects in the meshes are stale until follow_atlas() reads them again; atlas_moved() tells when.
 * setup() gives a piece its unit, and refresh() does nothing before that.
 */
#include "scenes/match/character_piece.hpp"

#include "core/loc.hpp"
#include "data/skins.hpp"
#include "engine/gfx3d/tween3d.hpp"
#include "engine/storage.hpp"
#include "rules/combat_manager.hpp"
#include "scenes/match/arena_look.hpp"
#include "scenes/match/render_layers.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zatra {

using gfx::Color;
using gfx3d::Quat;
using gfx3d::Vec2;
using gfx3d::Vec3;
using gfx3d::Vec4;

namespace {

// Red sits in the lowest byte and alpha in the highest, so 0xFF0000FF is opaque red.
Color unpack(std::uint32_t p) {
    return {(p & 0xFF) / 255.f, ((p >> 8) & 0xFF) / 255.f, ((p >> 16) & 0xFF) / 255.f, ((p >> 24) & 0xFF) / 255.f};
}

// Area-averaged scaling with premultiplied sums, so transparent pixels lend no colour to
// the edges.
gfx::Image scaled(const gfx::Image& src, int w, int h) {
    if (src.width == w && src.height == h) return src;
    gfx::Image out(w, h);
    const float sx = static_cast<float>(src.width) / w, sy = static_cast<float>(src.height) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The block of source pixels behind one output pixel. Going from 10 to 4 columns, the
            // first takes columns 0 and 1 and the second 2 to 4. When enlarging, the max keeps the
            // block at least one pixel wide.
            const int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            const int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            float r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int yy = y0; yy < std::min(y1, src.height); ++yy)
                for (int xx = x0; xx < std::min(x1, src.width); ++xx) {
                    const Color c = unpack(src.pixels[static_cast<std::size_t>(yy) * src.width + xx]);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                    ++n;
                }
            // A wholly transparent block would divide by zero, so its pixel stays as the new image
            // has it.
            if (n == 0 || a <= 0) continue;
            // Colour is divided by the alpha sum but alpha by the pixel count: one opaque red and
            // one clear pixel give full red at alpha 0.5.
            out.at(x, y) = Color(r / a, g / a, b / a, a / n).packed();
        }
    return out;
}

Scheduler& scheduler_of(GameServices& s) { return s.scheduler; }

}  // namespace

// ---------------------------------------------------------------- colour packing

float pack_color6(Color c) {
    // Six bits a channel make 18 bits, which a float holds exactly. Red 1, green 0.5 and blue 0
    // become 63 + 32 * 64 = 2111. Alpha is not packed and has to travel separately.
    auto q = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 63.f)); };
    return static_cast<float>(q(c.r) + q(c.g) * 64 + q(c.b) * 4096);
}

// Undoes the packing to the nearest of 64 steps: 2111 gives red 63/63 and green 32/63, about
// 0.508. Alpha comes back as 1, so the caller puts its own in.
Color unpack_color6(float packed) {
    const int v = static_cast<int>(std::lround(packed));
    return {(v % 64) / 63.f, ((v / 64) % 64) / 63.f, ((v / 4096) % 64) / 63.f, 1};
}

// ---------------------------------------------------------------- atlas

PieceAtlas::PieceAtlas(GameServices& services)
    : services_(services), image_(std::make_shared<gfx::Image>(SIZE, MIN_HEIGHT)) {}

// Turns a place in pixels into fractions of the current image, so it has to be called after any
// grow(). The picture size and the placeholder mark are left for the caller.
PieceAtlas::Entry PieceAtlas::placed(int x, int y, int w, int h) const {
    Entry e;
    const float fw = static_cast<float>(image_->width), fh = static_cast<float>(image_->height);
    e.uv_rect = Vec4(x / fw, y / fh, w / fw, h / fh);
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    return e;
}

void PieceAtlas::grow(int height) {
    // New rows below the old ones; the places in pixels stay, their uv rects follow.
    auto bigger = std::make_shared<gfx::Image>(SIZE, height);
    // Both images are SIZE wide, so the old rows land at the same places in one straight copy.
    std::copy(image_->pixels.begin(), image_->pixels.end(), bigger->pixels.begin());
    image_ = std::move(bigger);
    for (auto& [key, entry] : entries_)
        if (entry) {
            // Only the uv rect is taken over, because the fresh entry lacks the picture size. An
            // entry at y 512 goes from 0.5 to 0.25 when the height goes from 1024 to 2048.
            const Entry e = placed(entry->x, entry->y, entry->w, entry->h);
            entry->uv_rect = e.uv_rect;
        }
    // PieceKit::atlas_moved() compares this counter to learn that uv rects have changed.
    ++layout_;
    dirty_ = true;
}

gfx::Image PieceAtlas::placeholder_image() {
    // A plain pawn: a round head over a widening body, light grey so tints show.
    const int w = 320, h = 480;
    gfx::Image img(w, h);
    const Color fill(0.86f, 0.86f, 0.88f, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = (x + 0.5f) / w - 0.5f, fy = (y + 0.5f) / h;
            // Inside the head where this is at most 1. The radii are shares of width and height,
            // 0.19 * 320 = 60.8 and 0.13 * 480 = 62.4 pixels, so the head looks round.
            const float head = std::hypot(fx / 0.19f, (fy - 0.22f) / 0.13f);
            // Half the body's width, growing from 0.12 of the picture at the neck to 0.42 near the
            // foot.
            const float half = 0.12f + 0.3f * std::clamp((fy - 0.36f) / 0.6f, 0.f, 1.f);
            const bool body = fy > 0.36f && fy < 0.98f && std::abs(fx) < half;
            if (head <= 1 || body) img.at(x, y) = fill.packed();
        }
    return img;
}

std::optional<PieceAtlas::Entry> PieceAtlas::add(const std::string& key, gfx::Image image, float margin_px,
                                                 bool placeholder) {
    // Stays empty for an empty image or a full atlas. That result is stored as well, so the same
    // key is not tried again.
    std::optional<Entry> result;
    if (!image.empty()) {
        // A margin marks a piece, which takes the common piece scale. Without one it is a badge,
        // shrunk until its longer side fits BADGE_MAX but never enlarged.
        const float scale = margin_px > 0
                                ? piece_scale_
                                : std::min(1.f, static_cast<float>(BADGE_MAX) / std::max(image.width, image.height));
        const int w = std::max(1, static_cast<int>(std::lround(image.width * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(image.height * scale)));
        const int m = static_cast<int>(std::ceil(margin_px * scale));
        const int cw = w + 2 * m, ch = h + 2 * m, gap = 2;
        // Pictures fill a shelf from left to right. When the next one is too wide for what is
        // left, a new shelf starts below the tallest picture of this one.
        if (shelf_x_ + cw + gap > SIZE) {
            shelf_x_ = gap;
            shelf_y_ += shelf_h_ + gap;
            shelf_h_ = 0;
        }
        if (shelf_y_ + ch + gap <= SIZE) {
            int height = image_->height;
            while (shelf_y_ + ch + gap > height) height *= 2;
            // The height doubles until the shelf fits. The test above has made sure that it fits
            // within SIZE, so capping there loses nothing.
            if (height != image_->height) grow(std::min(height, SIZE));
            const gfx::Image s = scaled(image, w, h);
            // The pixels go in m further right and down, which leaves a free border for the
            // outline inside the entry's own rect.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) image_->at(shelf_x_ + m + x, shelf_y_ + m + y) = s.pixels[y * w + x];
            // Has to follow grow(), since the uv rect depends on the image's height.
            Entry e = placed(shelf_x_, shelf_y_, cw, ch);
            e.picture_px = Vec2(image.width, image.height);
            e.placeholder = placeholder;
            result = e;
            shelf_x_ += cw + gap;
            shelf_h_ = std::max(shelf_h_, ch);
            dirty_ = true;
        } else {
            std::fprintf(stderr, "zatra: the piece atlas is full; %s is not shown\n", key.c_str());
        }
    }
    return entries_.emplace(key, result).first->second;
}

namespace {
// A picture's pixels for the atlas, which keeps them: the picture holds none afterwards (a
// picture file read for the atlas alone is never uploaded, so nothing else would let them
// go; one also drawn elsewhere reads its file again when it is uploaded).
gfx::Image copied_out(const gfx::TextureRef& t) {
    if (!t) return {};
    gfx::Image pixels = t->copy_pixels();
    t->drop_pixels();
    return pixels;
}
}  // namespace

// Looks the path up and reads the file only the first time; a failure is stored as an empty entry.
// A missing picture, or one that found no room, gives the shared placeholder.
const PieceAtlas::Entry& PieceAtlas::piece(const std::string& path) {
    const std::string key = "piece:" + path;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        gfx::TextureRef t = path.empty() ? nullptr : services_.ui_theme.pictures.get(path);
        const gfx::Image pixels = copied_out(t);
        if (!pixels.empty())
            add(key, pixels, OUTLINE_PX, false);
        else
            entries_.emplace(key, std::nullopt);
        it = entries_.find(key);
    }
    if (it->second) return *it->second;
    // Missing: every such piece shares the placeholder.
    const std::string ph = "placeholder";
    auto p = entries_.find(ph);
    if (p == entries_.end()) {
        add(ph, placeholder_image(), OUTLINE_PX, true);
        p = entries_.find(ph);
    }
    // Used when even the placeholder found no room. Its picture size of zero makes
    // picture_world_size() fall back to the largest size.
    static const Entry none{};
    return p->second ? *p->second : none;
}

// Unlike piece(), this gives nothing for a missing picture, so the caller can hide the icon. The
// key's prefix keeps a badge apart from a piece with the same path, which is scaled differently.
std::optional<PieceAtlas::Entry> PieceAtlas::badge(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::string key = "badge:" + path;
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    const gfx::Image pixels = copied_out(services_.ui_theme.pictures.get(path));
    if (pixels.empty()) return entries_.emplace(key, std::nullopt).first->second;
    return add(key, pixels, 0, false);
}

// Makes a new texture object only after a change, so calling it often costs little. Materials keep
// the older object until sync_texture().
const gfx::TextureRef& PieceAtlas::texture() {
    if (dirty_ || !texture_) {
        // The renderer lets the texture's copy go once uploaded; a later upload copies the
        // atlas again (an older texture then gets the newer pictures too, in the same places).
        texture_ = std::make_shared<gfx::Texture>(*image_, true, [img = image_] { return *img; });
        dirty_ = false;
    }
    return texture_;
}

// ---------------------------------------------------------------- kit

PieceKit::PieceKit(GameServices& s, PieceAtlas& a) : services(s), atlas(a) {
    piece = gfx3d::make_unlit(Color(1, 1, 1, 1), true);
    piece->shader = "piece";
    piece->render_priority = board_layer::PIECE;
    piece->uniforms["u_outline_texels"] = atlas.outline_texels();
    badge = gfx3d::make_picture_material(nullptr, true);
    badge->render_priority = board_layer::BADGE;
    shadow = gfx3d::make_picture_material(gfx::radial_gradient(Color(0, 0, 0, 0.55f), Color(0, 0, 0, 0), 64));
    shadow->render_priority = board_layer::PIECE_SHADOW;
    ring = gfx3d::make_picture_material(UITheme::ring_texture(UITheme::GOLD_BRIGHT), true);
    ring->render_priority = board_layer::RING;
    // Comes last because it fills in the textures of the piece and badge materials made above, the
    // latter with none so far.
    sync_texture();
}

void PieceKit::sync_texture() {
    const gfx::TextureRef& t = atlas.texture();
    piece->texture = t;
    badge->texture = t;
}

// Asking also marks the layout as seen, so after true the caller has to update all its pieces; the
// next call returns false.
bool PieceKit::atlas_moved() {
    if (atlas.layout() == atlas_layout_seen) return false;
    atlas_layout_seen = atlas.layout();
    return true;
}

// ---------------------------------------------------------------- texts

std::string piece_hp_text(const Unit& unit) {
    // Health below zero shows as 0, so -2 of 10 reads "0/10".
    return std::to_string(std::max(0, unit.current_hp)) + "/" + std::to_string(unit.effective_max_hp());
}

std::string piece_status_text(const Unit& u, const Loc& loc) {
    std::vector<std::string> tags;
    if (u.movement_blocked_turns > 0) tags.push_back(loc.t("PRESO", "SHACKLED"));
    if (u.bonus_damage_next_attack > 0)
        tags.push_back("+" + std::to_string(u.bonus_damage_next_attack) + " " + loc.t("ATQ", "ATK"));
    if (u.limited_reduction_charges > 0)
        tags.push_back(loc.t("ELMO", "HELM") + " " + std::to_string(u.limited_reduction_charges));
    if (u.movement_cost_discount > 0) tags.push_back("-" + std::to_string(u.movement_cost_discount) + " MOV");
    std::string out;
    // Tags are joined by single spaces in the order above: a shackled unit with a bonus of 2 reads
    // "SHACKLED +2 ATK" in English.
    for (const auto& t : tags) out += (out.empty() ? "" : " ") + t;
    return out;
}

std::string tool_badge_path(const std::string& tool_id) {
    // The id becomes part of a file name, so one with a slash, backslash or dot is refused and
    // cannot lead out of the two folders.
    if (tool_id.empty() || tool_id.find_first_of("/\\.") != std::string::npos) return {};
    for (const char* folder : {"art/tool_badges/", "art/icons/"}) {
        const std::string p = std::string(folder) + tool_id + ".png";
        std::error_code ec;
        // The form with an error code does not throw, so a path that cannot be examined counts as
        // missing and the next folder is tried.
        if (std::filesystem::is_regular_file(resource_path(p), ec)) return p;
    }
    return {};
}

// ---------------------------------------------------------------- piece

Vec2 CharacterPiece::picture_world_size(Vec2 px) {
    // Written as a negated test so that NaN also takes this way out, before the divisions.
    if (!(px.x > 0 && px.y > 0)) return {MAX_WIDTH, MAX_HEIGHT};
    // The smaller ratio fits the picture inside both limits and keeps its proportions.
    const float k = std::min(MAX_HEIGHT / px.y, MAX_WIDTH / px.x);
    return px * k;
}

CharacterPiece::CharacterPiece(PieceKit& kit, gfx3d::Node& parent) : kit_(kit) {
    root_ = &parent.add_child("piece");
    shadow_ = &root_->add_child("shadow");
    shadow_->set_mesh(gfx3d::MeshKind::PLANE, {0.95f, 1, 0.95f}, kit.shadow);
    // Lifted slightly, since a plane at the same height as the tile would flicker against it.
    shadow_->position = {0, 0.012f, 0};
    sprite_ = &root_->add_child("sprite");
    hp_label_ = &root_->add_child("hp");
    status_label_ = &root_->add_child("status");
    tool_icon_ = &root_->add_child("tool");
    body_ = &root_->add_child("body");
}

CharacterPiece::~CharacterPiece() {
    // After play_death() has finished, the root is already queued for removal and must not be
    // touched again.
    if (gone_ || !root_) return;
    // Its tweens reach into this object: they stop with the nodes.
    std::vector<gfx3d::Node*> stack{root_};
    // Visits the whole tree, since tweens also sit on child nodes such as the sprite and a pulse
    // ring.
    while (!stack.empty()) {
        gfx3d::Node* n = stack.back();
        stack.pop_back();
        n->kill_tweens();
        for (auto& c : n->children()) stack.push_back(c.get());
    }
    root_->queue_free();
}

Scheduler& CharacterPiece::sched() { return scheduler_of(kit_.services); }

void CharacterPiece::setup(const UnitPtr& unit, const Quat& orientation, const std::string& skin) {
    unit_ = unit;
    if (!unit_) return;
    base_color_ = UITheme::player_color(unit_->owner_id).lightened(0.28f);
    // Has to come first: it sets height_, which the hit box and the camera placement use, and
    // makes the mesh that apply_skin() writes to.
    place_texture();

    auto label = [&](gfx3d::Node& n, float px) {
        gfx3d::TextPart& t = n.set_text("", kit_.services.ui_theme.font, px, 0.0042f);
        t.outline_px = 16;
        t.outline_color = Color(0, 0, 0, 0.85f);
        t.over_everything = true;
        t.render_priority = board_layer::LABEL;
    };
    label(*hp_label_, 64);
    label(*status_label_, 40);
    status_label_->text->color = UITheme::BUFF_TEXT;

    gfx3d::HitBox& b = body_->set_hit_box({0.8f, height_, 0.15f}, "unit");
    // Lets a hit on the box be traced back to its unit.
    b.tags["uid"] = unit_->uid;
    apply_skin(skin);
    set_camera_basis(orientation);
    refresh();
}

void CharacterPiece::place_texture() {
    const std::string path = unit_ && unit_->data ? unit_->data->piece_texture_path : std::string();
    const PieceAtlas::Entry e = kit_.atlas.piece(path);
    // The lookup may just have added a picture, so the materials need the current texture.
    kit_.sync_texture();
    const Vec2 world = picture_world_size(e.picture_px);
    height_ = world.y;
    // The margin as a share of the picture. The quad grows by it on both sides, so at 5 percent it
    // is 1.1 times as wide and the picture itself keeps its world size.
    const Vec2 margin = e.picture_px.x > 0 ? Vec2(OUTLINE_PX / e.picture_px.x, OUTLINE_PX / e.picture_px.y) : Vec2(0);
    gfx3d::MeshPart& m = sprite_->set_mesh(gfx3d::MeshKind::QUAD,
                                           {world.x * (1 + 2 * margin.x), world.y * (1 + 2 * margin.y), 1}, kit_.piece);
    m.billboard = true;
    m.uv_rect = e.uv_rect;
    // Player 2's pieces are mirrored by a negative width from the right edge: x 0.2 with width 0.1
    // becomes x 0.3 with width -0.1. flip_h() reads that sign.
    if (unit_ && unit_->owner_id == 2)
        m.uv_rect = Vec4(e.uv_rect.x + e.uv_rect.z, e.uv_rect.y, -e.uv_rect.z, e.uv_rect.w);
}

void CharacterPiece::follow_atlas() {
    if (sprite_->mesh) {
        const std::string path = unit_ && unit_->data ? unit_->data->piece_texture_path : std::string();
        const PieceAtlas::Entry& e = kit_.atlas.piece(path);
        // Read before the rect is replaced, because the mirroring is recorded in its sign.
        const bool flipped = flip_h();
        sprite_->mesh->uv_rect =
            flipped ? Vec4(e.uv_rect.x + e.uv_rect.z, e.uv_rect.y, -e.uv_rect.z, e.uv_rect.w) : e.uv_rect;
    }
    if (tool_icon_->mesh && unit_)
        if (const auto e = kit_.atlas.badge(tool_badge_path(unit_->tool_id))) tool_icon_->mesh->uv_rect = e->uv_rect;
}

void CharacterPiece::apply_skin(const std::string& skin) {
    SkinInfo row = Skins::info(Skins::TYPE_PIECE, skin);
    if (row.empty()) row = Skins::info(Skins::TYPE_PIECE, Skins::default_for(Skins::TYPE_PIECE));
    // Keeps the id of the row in use, so an unknown skin is remembered as the default it fell back
    // to.
    skin_ = row.id.empty() ? skin : row.id;
    const Color owner = unit_ ? UITheme::player_color(unit_->owner_id) : Color(1, 1, 1, 1);
    Color tint, outline;
    if (row.owner_tint) {
        tint = base_color_;
        outline = owner.darkened(0.35f);
    } else {
        tint = ArenaLook::color(row.tint);
        outline = owner;
    }
    sprite_->modulate = tint.with_alpha(1);
    glow_ = ArenaLook::color(row.glow);
    if (!sprite_->mesh) return;
    // The first vector carries the outline colour and the shine. The second has the flash in x and
    // y and the glow in z and w, so a change of skin leaves a running flash alone.
    sprite_->mesh->custom[0] = Vec4(outline.r, outline.g, outline.b, row.shine);
    sprite_->mesh->custom[1].z = pack_color6(glow_);
    sprite_->mesh->custom[1].w = glow_.a;
}

Color CharacterPiece::outline_color() const {
    if (!sprite_->mesh) return {};
    const Vec4 c = sprite_->mesh->custom[0];
    return {c.x, c.y, c.z, 1};
}
float CharacterPiece::shine() const { return sprite_->mesh ? sprite_->mesh->custom[0].w : 0.f; }
Color CharacterPiece::flash_color() const {
    if (!sprite_->mesh) return {0, 0, 0, 0};
    return unpack_color6(sprite_->mesh->custom[1].x).with_alpha(sprite_->mesh->custom[1].y);
}
bool CharacterPiece::flip_h() const { return sprite_->mesh && sprite_->mesh->uv_rect.z < 0; }

void CharacterPiece::set_flash(Color c) {
    if (!sprite_->mesh) return;
    sprite_->mesh->custom[1].x = pack_color6(c);
    sprite_->mesh->custom[1].y = c.a;
}

// Places the parts along the camera's up axis, not the world's, so the labels stay above the head
// on screen however the camera tilts. The sprite's centre is half its height up, which keeps its
// foot at the root.
void CharacterPiece::set_camera_basis(const Quat& q) {
    basis_ = q;
    const Vec3 up = q * Vec3(0, 1, 0), right = q * Vec3(1, 0, 0);
    sprite_->position = up * (height_ * 0.5f);
    hp_label_->position = up * (height_ + 0.16f);
    status_label_->position = up * (height_ + 0.38f);
    tool_icon_->position = up * (height_ * 0.5f) + right * 0.46f;
    body_->rotation = q;
    body_->position = up * (height_ * 0.5f);
}

void CharacterPiece::refresh() {
    if (!unit_) return;
    const Loc& loc = kit_.services.loc;
    hp_label_->text->text = piece_hp_text(*unit_);
    hp_label_->text->color = UITheme::hp_color(std::max(0, unit_->current_hp), unit_->effective_max_hp());
    status_label_->text->text = piece_status_text(*unit_, loc);
    const std::string path = tool_badge_path(unit_->tool_id);
    const auto e = kit_.atlas.badge(path);
    // The badge may just have entered the atlas, so the texture is renewed before the icon uses
    // it.
    kit_.sync_texture();
    if (e) {
        // The icon is 0.5 high and as wide as its proportions ask: a 64 by 32 picture becomes 1.0
        // by 0.5.
        const float h = 0.5f, w = h * e->picture_px.x / std::max(1.f, e->picture_px.y);
        gfx3d::MeshPart& m = tool_icon_->set_mesh(gfx3d::MeshKind::QUAD, {w, h, 1}, kit_.badge);
        m.billboard = true;
        m.uv_rect = e->uv_rect;
        tool_icon_->visible = true;
    } else {
        // Without a mesh, follow_atlas() skips the icon too.
        tool_icon_->mesh.reset();
        tool_icon_->visible = false;
    }
}

void CharacterPiece::set_labels_visible(bool shown) {
    hp_label_->visible = shown;
    status_label_->visible = shown;
}

// ---------------------------------------------------------------- animations

void CharacterPiece::play_appear(std::optional<Vec3> start) {
    gfx3d::Node& r = *root_;
    // Read before the piece is put at its start, because this is where the tween has to end.
    const Vec3 home = r.position;
    gfx::Tween& t = r.create_tween(sched());
    if (start) {
        r.position = *start;
        r.scale = Vec3(0.55f);
        gfx3d::tween_position(t, r, home, 0.28).trans(Trans::CUBIC).ease(Ease::OUT);
        t.parallel();
        gfx3d::tween_scale(t, r, Vec3(1), 0.28).trans(Trans::CUBIC).ease(Ease::OUT);
    } else {
        r.scale = Vec3(0.01f);
        gfx3d::tween_scale(t, r, Vec3(1), 0.3).trans(Trans::BACK).ease(Ease::OUT);
    }
}

void CharacterPiece::move_to(Vec3 point) {
    gfx3d::Node& r = *root_;
    const Vec3 from = r.position;
    gfx::Tween& t = r.create_tween(sched());
    t.method<double>(
         [&r, from, point](double k) {
             const float f = static_cast<float>(k);
             // Half a sine wave is added to the straight path: the piece is 0.35 up halfway and
             // back on the line at the end.
             r.position = from + (point - from) * f + Vec3(0, 0.35f * std::sin(3.14159265f * f), 0);
         },
         0.0, 1.0, 0.3)
        .trans(Trans::SINE)
        .ease(Ease::IN_OUT);
}

void CharacterPiece::lunge_toward(Vec3 target, Vec3 home) {
    Vec3 dir = target - home;
    dir.y = 0;
    const float len = glm::length(dir);
    // A target right at home gives no direction, and dividing by the length would fail.
    if (len < 0.001f) return;
    // Goes half the way but at most 0.4: a target 0.6 away gives 0.3, one 1.0 away gives 0.4.
    const float travel = std::min(len * 0.5f, 0.4f);
    gfx3d::Node& r = *root_;
    gfx::Tween& t = r.create_tween(sched());
    gfx3d::tween_position(t, r, home + dir / len * travel, CombatManager::LUNGE_OUT);
    gfx3d::tween_position(t, r, home, CombatManager::LUNGE_BACK);
}

void CharacterPiece::knockback() {
    gfx3d::Node& r = *root_;
    const Vec3 home = r.position;
    auto& rng = kit_.rng;
    const Vec3 off(static_cast<float>(rng.randf_range(-0.08, 0.08)), 0.12f,
                   static_cast<float>(rng.randf_range(-0.08, 0.08)));
    // Two tweens run side by side, one for the place and one for the scale. Within each, the steps
    // follow one another and end at the starting place and at scale 1.
    gfx::Tween& move = r.create_tween(sched());
    gfx3d::tween_position(move, r, home + off, 0.06);
    gfx3d::tween_position(move, r, home, 0.18).trans(Trans::BACK).ease(Ease::OUT);
    gfx::Tween& squash = r.create_tween(sched());
    gfx3d::tween_scale(squash, r, Vec3(1.15f, 0.85f, 1.15f), 0.06);
    gfx3d::tween_scale(squash, r, Vec3(1), 0.22).trans(Trans::ELASTIC).ease(Ease::OUT);
}

void CharacterPiece::flash(Color color) {
    // Two running flashes would write the same values in turn, so the older one stops.
    if (flash_tween_) flash_tween_->kill();
    gfx::Tween& t = sprite_->create_tween(sched());
    flash_tween_ = &t;
    set_flash(color.with_alpha(0.85f));
    t.method<double>([this, color](double a) { set_flash(color.with_alpha(static_cast<float>(a))); }, 0.85, 0.0, 0.3);
    // Forgets the finished tween, so a later flash() or play_death() does not reach for it.
    t.callback([this] { flash_tween_ = nullptr; });
}

void CharacterPiece::play_death() {
    if (dying_) return;
    dying_ = true;
    if (flash_tween_) flash_tween_->kill();
    flash_tween_ = nullptr;
    set_flash(Color(0, 0, 0, 0.6f));
    // A shrinking piece can no longer be picked. The box is made in setup(), which has to have
    // run.
    body_->hit_box->enabled = false;
    gfx3d::Node& r = *root_;
    gfx::Tween& t = r.create_tween(sched());
    gfx3d::tween_scale(t, r, Vec3(0.01f), 0.3).trans(Trans::BACK).ease(Ease::IN);
    t.callback([this] {
        // Set along with the removal, so that the destructor leaves the root alone.
        gone_ = true;
        root_->queue_free();
    });
}

void CharacterPiece::pulse() {
    gfx3d::Node& ring = root_->add_child("pulse");
    ring.set_mesh(gfx3d::MeshKind::PLANE, {1.4f, 1, 1.4f}, kit_.ring);
    ring.position = {0, 0.03f, 0};
    gfx::Tween& t = ring.create_tween(sched());
    for (int i = 0; i < 3; ++i) {
        // Each of the three beats first puts the ring back to small and opaque, then grows and
        // fades it together for 0.4 seconds, 1.2 in all.
        t.callback([&ring] {
            ring.scale = Vec3(0.3f);
            ring.modulate = Color(1, 1, 1, 1);
        });
        gfx3d::tween_scale(t, ring, Vec3(1.5f), 0.4);
        t.parallel();
        gfx3d::tween_modulate(t, ring, Color(1, 1, 1, 0), 0.4);
    }
    // The ring is a node made for this one pulse, so it removes itself after the last beat.
    t.callback([&ring] { ring.queue_free(); });
    flash(UITheme::GOLD_BRIGHT);
}

}  // namespace zatra
