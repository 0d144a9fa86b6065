// The replay loader's fuzz checks on the stored corpus and on every cut and many one-byte
// changes of it, so they run in every build, not only under libFuzzer.
#include "replay_load_check.hpp"

#include "engine/storage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zatra {
namespace {

struct Dir {
    std::filesystem::path path;
    Dir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-replay-fuzz-XXXXXX").string();
        if (char* made = mkdtemp(tmpl.data())) path = made;
    }
    ~Dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

TEST(ReplayLoadCorpus, EveryFileCutAndChangedKeepsTheRules) {
    Dir dir;
    Services services{ServicesOptions{dir.path}};
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(ZATRA_REPLAY_CORPUS)) {
        SCOPED_TRACE(e.path().filename().string());
        const auto text = read_file(e.path());
        ASSERT_TRUE(text);
        ++files;
        EXPECT_EQ(fuzz::check_replay_load(*text, services), "");
        // Cuts anywhere, and bytes changed through the whole file.
        for (std::size_t cut = 0; cut < text->size(); cut += 1 + text->size() / 40)
            EXPECT_EQ(fuzz::check_replay_load(std::string_view(*text).substr(0, cut), services), "") << cut;
        for (std::size_t at = 0; at < text->size(); at += 1 + text->size() / 60) {
            for (char c : {'0', '9', '"', '}', '-', 'x'}) {
                std::string changed = *text;
                changed[at] = c;
                EXPECT_EQ(fuzz::check_replay_load(changed, services), "") << at << " " << c;
            }
        }
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace zatra
