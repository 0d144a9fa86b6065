/*
 * Writes a reward as a keyed object by branching on its type string; an unrecognised type yields
 * an object holding only that type.
 */
#include "data/reward.hpp"

namespace zatra {

OrderedJson Reward::to_json() const {
    OrderedJson j = OrderedJson::object();
    if (empty()) return j;
    j["type"] = type;
    if (type == "gold" || type == "gems") {
        j["amount"] = amount;
    } else if (type == "pack") {
        j["cards"] = cards;
        if (!pulled.empty()) j["pulled"] = pulled;
    } else if (type == "skin") {
        j["skin_type"] = skin_type;
        j["id"] = id;
    }
    return j;
}

}  // namespace zatra
