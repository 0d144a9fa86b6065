#pragma once
// Transition curves and easings for animations: ease(trans, ease, t) maps progress t in
// [0, 1] to an eased value (0 at t = 0 and 1 at t = 1; back and elastic overshoot).
#include <string_view>

namespace zatra {

enum class Trans { LINEAR, SINE, QUINT, QUART, QUAD, EXPO, ELASTIC, CUBIC, CIRC, BOUNCE, BACK };
enum class Ease { IN, OUT, IN_OUT, OUT_IN };

double ease(Trans trans, Ease e, double t);
double interpolate(double from, double to, Trans trans, Ease e, double t);

}  // namespace zatra
