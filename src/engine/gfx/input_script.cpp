/*
 * Turns a line-based text script into a list of commands and plays them against a widget tree, one
 * call of step() per frame. parse() checks the shape of each line up front, so a misspelt step or
 * a missing number is reported before anything runs. step() keeps its place in pc_ and carries
 * waits and gestures over from call to call in its counters. The steps that look for text share
 * one search, which accepts a widget only if a tap at its centre would land on it. The first
 * failure is stored in failure_ and ends the run.
 */
#include "engine/gfx/input_script.hpp"

#include "engine/gfx/button.hpp"
#include "engine/gfx/label.hpp"

#include <SDL_keyboard.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace zatra::gfx {

namespace {

// What may follow a step's name: either the rest of the line as one text, or between min_nums and
// max_nums numbers. With `text` set, parse() does not look at the two counts.
struct StepForm {
    const char* op;
    int min_nums, max_nums;
    bool text;
};
// Where the counts differ, the last number is optional: the touch index for tap, press, move and
// release, the seconds for drag and pinch. A step added here also needs a branch in step(), which
// passes over a name it has no branch for without failing.
constexpr StepForm STEPS[] = {{"wait", 1, 1, false},    {"frames", 1, 1, false},     {"tap", 2, 3, false},
                              {"tap-text", 0, 0, true}, {"press", 2, 3, false},      {"move", 2, 3, false},
                              {"release", 2, 3, false}, {"drag", 4, 5, false},       {"pinch", 4, 5, false},
                              {"wheel", 3, 3, false},   {"type", 0, 0, true},        {"key", 0, 0, true},
                              {"shot", 0, 0, true},     {"expect-text", 0, 0, true}, {"expect-no-text", 0, 0, true},
                              {"quit", 0, 0, false},    {"wait-text", 0, 0, true}};

// How long wait-text holds (script clock) before the run fails: far above any wait on loopback.
constexpr double WAIT_TEXT_LIMIT = 120.0;

// Trims blanks and the carriage return that CRLF line ends leave behind, then takes off one pair
// of quotes, so blanks inside the quotes survive. The length check keeps a lone quote character as
// it is.
std::string unquote(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Dots and slashes are refused, so a name can hold no folder and no extension; step() adds the
// .png itself.
bool plain_file_name(const std::string& s) {
    if (s.empty() || s.size() > 100) return false;
    // The unsigned type matters: std::isalnum is undefined for the negative values a plain char
    // can take for UTF-8 bytes.
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// Other kinds of widget give an empty string, which the searches treat as no match.
std::string widget_text(Widget& w) {
    if (auto* l = dynamic_cast<Label*>(&w)) return l->text();
    if (auto* b = dynamic_cast<Button*>(&w)) return b->text();
    if (auto* r = dynamic_cast<RichText*>(&w)) return r->plain_text();
    return {};
}

// Gathers matches in tree order, a parent before its children. Hidden widgets are gathered too, so
// that find_reachable_text() can tell why they are out of reach; only subtrees queued for freeing
// are left out.
void collect_text(Widget& w, const std::string& text, bool exact, std::vector<Widget*>& out) {
    if (w.free_queued()) return;
    const std::string t = widget_text(w);
    if (!t.empty() && (exact ? t == text : t.find(text) != std::string::npos)) out.push_back(&w);
    for (auto& c : w.children()) collect_text(*c, text, exact, out);
}

// A widget as a script's reader knows it: by name, by text, or by its nearest named ancestor.
std::string describe(const Widget& w) {
    if (!w.name.empty()) return "'" + w.name + "'";
    if (const std::string t = widget_text(const_cast<Widget&>(w)); !t.empty()) return "the text '" + t + "'";
    for (const Widget* a = w.parent(); a; a = a->parent())
        if (!a->name.empty()) return "a widget inside '" + a->name + "'";
    return "an unnamed widget";
}

}  // namespace

// Judges the widget by its centre alone, because that is the point tap-text taps. The first check
// that applies gives the reason, so a hidden widget is reported as hidden and not as covered.
std::string InputScript::unreachable_reason(UiRoot& ui, const Widget& w) {
    for (const Widget* a = &w; a; a = a->parent())
        if (!a->visible() || a->free_queued())
            return a == &w ? std::string("it is hidden") : "it is inside " + describe(*a) + ", which is hidden";
    const Rect r = w.canvas_rect();
    if (r.size.x <= 0 || r.size.y <= 0) return "it has no size on screen";
    const Vec2 c = r.center();
    for (const Widget* a = w.parent(); a; a = a->parent())
        if (a->clip_children() && !a->has_point(a->to_local(c)))
            return "its centre is cut off by " + describe(*a) + " (scrolled or clipped out of view)";
    const Vec2 canvas = ui.canvas_size();
    // The far edges are exclusive: on a canvas 1080 wide, x = 1080 is already outside.
    if (c.x < 0 || c.y < 0 || c.x >= canvas.x || c.y >= canvas.y) return "its centre is outside the window";
    const Widget* h = ui.hit_test(c, &w);
    if (!h) return "a tap at its centre reaches nothing";
    // Landing on a descendant counts as reaching the widget, as when a button's own label takes
    // the hit.
    if (h != &w && !w.is_ancestor_of(h)) return "it is covered by " + describe(*h);
    return {};
}

// Searches twice, for the exact text and then for text containing it. A reachable label reading
// "100" therefore wins over a button reading "1000", since the second pass runs only when the
// first finds nothing within reach.
Widget* InputScript::find_reachable_text(UiRoot& ui, const std::string& text, std::string& why) {
    why.clear();
    for (const bool exact : {true, false}) {
        std::vector<Widget*> found;
        collect_text(ui.root(), text, exact, found);
        // A player taps the text on a button before the same text elsewhere (a price of 100
        // beside a balance of 100): the first reachable one on a button, else the first reachable.
        Widget* first = nullptr;
        for (Widget* w : found) {
            std::string reason = unreachable_reason(ui, *w);
            if (!reason.empty()) {
                // Only the first reason is kept, and it carries over from the exact pass into the
                // second.
                if (why.empty()) why = std::move(reason);
                continue;
            }
            // Climbs from the widget the tap would hit, so a label placed inside a button counts
            // as text on a button.
            for (const Widget* a = ui.hit_test(w->canvas_rect().center(), w); a; a = a->parent())
                if (dynamic_cast<const Button*>(a)) {
                    why.clear();
                    return w;
                }
            if (!first) first = w;
        }
        if (first) {
            why.clear();
            return first;
        }
    }
    if (why.empty()) why = "no text '" + text + "' on screen";
    return nullptr;
}

// Has to come before parse(), which rejects names it does not know. Calling it again for the same
// name replaces the range.
void InputScript::allow_screen_step(const std::string& op, int min_nums, int max_nums) {
    screen_ops_[op] = {min_nums, max_nums};
}

// Stops at the first bad line with the earlier ones already in cmds_, so the result must be
// checked before step() is called.
bool InputScript::parse(const std::string& text, std::string& error) {
    cmds_.clear();
    pc_ = 0;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const auto hash = line.find('#');
        // A hash starts a comment only when no quote comes before it: `wait 1 # pause` is cut,
        // `tap-text "#1"` is kept whole.
        if (hash != std::string::npos && line.find('"') > hash) line = line.substr(0, hash);
        std::istringstream ls(line);
        Cmd c;
        c.line = n;
        // Blank and comment lines hold no step, but n has counted them, so the reported numbers
        // match the script.
        if (!(ls >> c.op)) continue;
        const StepForm* form = nullptr;
        for (const auto& s : STEPS)
            if (c.op == s.op) form = &s;
        // Declared outside the branch because `form` may point at it until the end of this line's
        // checks.
        StepForm screen_form{};
        if (!form)
            if (auto it = screen_ops_.find(c.op); it != screen_ops_.end()) {
                screen_form = {it->first.c_str(), it->second.first, it->second.second, false};
                form = &screen_form;
            }
        if (!form) {
            error = "line " + std::to_string(n) + ": unknown step '" + c.op + "'";
            return false;
        }
        if (form->text) {
            std::string rest;
            std::getline(ls, rest);
            c.text = unquote(rest);
            if (c.text.empty()) {
                error = "line " + std::to_string(n) + ": '" + c.op + "' needs a text";
                return false;
            }
            // A screenshot lands in the output folder and nowhere else.
            if (c.op == "shot" && !plain_file_name(c.text)) {
                error = "line " + std::to_string(n) + ": a shot name is letters, digits, '-' and '_' only";
                return false;
            }
        } else {
            std::string tok;
            while (ls >> tok) {
                try {
                    std::size_t used = 0;
                    const float v = std::stof(tok, &used);
                    // std::stof stops at the first character it cannot use, so "12px" would pass
                    // as 12 without the length check. It also accepts "nan" and "inf", which are
                    // refused here; the throw lands in the same handler as stof's own errors.
                    if (used != tok.size() || !std::isfinite(v)) throw std::invalid_argument(tok);
                    c.nums.push_back(v);
                } catch (const std::exception&) {
                    error = "line " + std::to_string(n) + ": '" + tok + "' is not a number";
                    return false;
                }
            }
            if (static_cast<int>(c.nums.size()) < form->min_nums || static_cast<int>(c.nums.size()) > form->max_nums) {
                error = "line " + std::to_string(n) + ": wrong number of values for '" + c.op + "'";
                return false;
            }
        }
        cmds_.push_back(std::move(c));
    }
    return true;
}

bool InputScript::load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), error);
}

// Looks depth first and leaves out hidden subtrees, but does not ask whether the match is clipped,
// covered or outside the window; find_reachable_text() does.
Widget* InputScript::find_text(Widget& root, const std::string& text, bool exact) {
    if (!root.visible() || root.free_queued()) return nullptr;
    const std::string t = widget_text(root);
    if (!t.empty() && (exact ? t == text : t.find(text) != std::string::npos)) return &root;
    for (auto& c : root.children())
        if (Widget* w = find_text(*c, text, exact)) return w;
    return nullptr;
}

// Steps such as press, type or expect-text run one after another within a single call, until a
// step that takes up a frame returns true. A pending wait or frame count is served before the next
// step is read.
bool InputScript::step(UiRoot& ui, double dt, const std::filesystem::path& out_dir, std::filesystem::path& shot) {
    shot.clear();
    if (!failure_.empty()) return false;
    if (wait_left_ > 0) {
        wait_left_ -= dt;
        // The small tolerance absorbs rounding: 0.5 less five times 0.1 can leave a tiny rest,
        // which would otherwise cost one more frame.
        if (wait_left_ > 1e-9) return true;
        wait_left_ = 0;
    }
    if (frames_left_ > 0) {
        --frames_left_;
        return true;
    }
    while (pc_ < cmds_.size()) {
        const Cmd& c = cmds_[pc_];
        auto fail = [&](const std::string& why) {
            failure_ = "script line " + std::to_string(c.line) + ": " + why;
            return false;
        };
        const auto& v = c.nums;
        // The third number is the touch index only for the touch steps; wheel also has three, and
        // reads the last as its scroll amount.
        const int touch = v.size() == 3 ? static_cast<int>(v[2]) : 0;
        if (c.op == "drag" || c.op == "pinch") {
            // Spread over frames: start, then one step per frame, then the end.
            const double len = v.size() == 5 ? v[4] : 0.3;
            // A negative gesture_t_ means no gesture is running. pc_ stays on this step until the
            // gesture ends, so later calls come back here.
            if (gesture_t_ < 0) {
                gesture_t_ = 0;
                // At least one frame long, so a drag of 0 seconds still moves once and the
                // division below has a divisor of at least dt.
                gesture_len_ = std::max(len, dt);
                if (c.op == "drag")
                    ui.touch_down(0, {v[0], v[1]});
                else {
                    ui.touch_down(0, {v[0] - v[2] / 2, v[1]});
                    ui.touch_down(1, {v[0] + v[2] / 2, v[1]});
                }
                return true;
            }
            // Clamped so that the last frame gives exactly f = 1 and the touch lifts at the end
            // point. With dt 0.15 and the default 0.3 seconds, a drag from y 1500 to 700 goes down
            // at 1500, moves to 1100, then reaches 700 and lifts.
            gesture_t_ = std::min(gesture_len_, gesture_t_ + dt);
            const float f = static_cast<float>(gesture_t_ / gesture_len_);
            if (c.op == "drag") {
                const Vec2 p = glm::mix(Vec2(v[0], v[1]), Vec2(v[2], v[3]), f);
                ui.touch_move(0, p);
                if (f >= 1.f) ui.touch_up(0, p);
            } else {
                // The distance between the touches: for `pinch 540 960 200 400` they start at x
                // 440 and 640 and end at 340 and 740.
                const float d = v[2] + (v[3] - v[2]) * f;
                ui.touch_move(0, {v[0] - d / 2, v[1]});
                ui.touch_move(1, {v[0] + d / 2, v[1]});
                if (f >= 1.f) {
                    ui.touch_up(0, {v[0] - d / 2, v[1]});
                    ui.touch_up(1, {v[0] + d / 2, v[1]});
                }
            }
            if (f < 1.f) return true;
            gesture_t_ = -1;
            ++pc_;
            return true;
        }
        if (screen_ops_.count(c.op)) {
            if (!screen_step) return fail("no screen runs '" + c.op + "'");
            std::string why;
            // A result other than FAILED or DONE leaves pc_ alone, so the same step is called
            // again next frame.
            const ScriptStep r = screen_step(c.op, v, why);
            if (r == ScriptStep::FAILED) return fail(why);
            if (r == ScriptStep::DONE) ++pc_;
            return true;  // a frame passes after each screen step, as after a tap
        }
        if (c.op == "wait-text") {
            // Holds, a frame at a time, until the text is on screen where a tap reaches it.
            ui.update();
            std::string why;
            if (find_reachable_text(ui, c.text, why)) {
                text_waited_ = 0;
                ++pc_;
                continue;
            }
            // Counts the script's dt, not real time. At dt 0.5 the 241st look without success is
            // the first to exceed 120.
            text_waited_ += dt;
            if (text_waited_ > WAIT_TEXT_LIMIT)
                return fail("waited " + std::to_string(static_cast<int>(WAIT_TEXT_LIMIT)) + " s for the text '" +
                            c.text + "': " + why);
            return true;
        }
        // Moved on before the step runs, so a branch can simply return and the next call resumes
        // after it. `c` still refers to the current step, which keeps the line number in fail()
        // right.
        ++pc_;
        if (c.op == "wait") {
            wait_left_ = v[0];
            return true;
        }
        if (c.op == "frames") {
            // This call is the first of the frames: `frames 3` leaves 2 to pass.
            frames_left_ = static_cast<int>(v[0]) - 1;
            return true;
        }
        if (c.op == "tap") {
            ui.tap({v[0], v[1]}, touch);
            return true;  // one frame between taps, as a finger needs
        }
        if (c.op == "tap-text") {
            ui.update();
            std::string why;
            Widget* w = find_reachable_text(ui, c.text, why);
            if (!w) return fail("cannot tap '" + c.text + "': " + why);
            ui.tap(w->canvas_rect().center());
            return true;
        }
        if (c.op == "press")
            ui.touch_down(touch, {v[0], v[1]});
        else if (c.op == "move")
            ui.touch_move(touch, {v[0], v[1]});
        else if (c.op == "release")
            ui.touch_up(touch, {v[0], v[1]});
        else if (c.op == "wheel")
            ui.wheel({v[0], v[1]}, {0, v[2]});
        else if (c.op == "type")
            ui.text(c.text);
        else if (c.op == "key") {
            // Key names are looked up only here, so a wrong one passes parse() and fails when its
            // line is reached.
            const SDL_Keycode k = SDL_GetKeyFromName(c.text.c_str());
            if (k == SDLK_UNKNOWN) return fail("unknown key '" + c.text + "'");
            ui.key(k, 0);
        } else if (c.op == "shot") {
            shot = out_dir / (c.text + ".png");
            return true;
        } else if (c.op == "expect-text") {
            ui.update();
            std::string why;
            if (!find_reachable_text(ui, c.text, why))
                return fail("expected the text '" + c.text + "' on screen: " + why);
        } else if (c.op == "expect-no-text") {
            ui.update();
            std::string why;
            if (find_reachable_text(ui, c.text, why)) return fail("did not expect the text '" + c.text + "' on screen");
        } else if (c.op == "quit") {
            // Makes finished() true although later lines were not run.
            pc_ = cmds_.size();
            return false;
        }
    }
    return false;
}

}  // namespace zatra::gfx
