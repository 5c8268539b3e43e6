// Where downloads are saved: a safe name inside the download folder whatever the server
// suggests, a name that no file has yet, and a move into place that never replaces a file.
#include "shell/core/download_name.h"
#include "tests/shell/core/download_name_cases.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <set>

namespace shell::download {
namespace {

TEST(DownloadName, EverySuggestionBecomesAPlainNameInsideTheFolder) {
    for (const auto& each : testing::name_cases) {
        SCOPED_TRACE(each.suggested);
        const auto name = safe_file_name(each.suggested);
        EXPECT_EQ(name, each.saved);
        EXPECT_LE(name.size(), longest_name);
        // Joined to the folder, the name stays one step inside it.
        const std::filesystem::path folder("/downloads");
        EXPECT_EQ((folder / utf8_path(name)).parent_path(), folder);
        EXPECT_EQ(utf8_text((folder / utf8_path(name)).filename()), name);
    }
}

TEST(DownloadName, ANumberGoesBeforeTheExtension) {
    struct Case {
        std::string name;
        unsigned number;
        std::string numbered;
    };
    const Case cases[] = {
        {"report.csv", 1, "report (1).csv"}, {"report.csv", 12, "report (12).csv"},
        {"notes", 2, "notes (2)"},           {"archive.tar.gz", 3, "archive.tar (3).gz"},
        {".profile", 1, ".profile (1)"},     {"ends.", 1, "ends (1)."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(numbered_name(each.name, each.number), each.numbered);
    }
}

TEST(DownloadName, ThePlanTakesTheFirstNameNeitherItNorItsTemporaryNameHas) {
    struct Case {
        const char* suggested;
        std::set<std::string> existing;
        const char* destination;
    };
    const Case cases[] = {
        {"report.csv", {}, "report.csv"},
        {"report.csv", {"report.csv"}, "report (1).csv"},
        {"report.csv", {"report.csv", "report (1).csv"}, "report (2).csv"},
        {"report.csv", {"report.csv", "report (2).csv"}, "report (1).csv"},
        // Another download's temporary file takes its name too.
        {"report.csv", {"report.csv.part"}, "report (1).csv"},
        {"notes", {"notes"}, "notes (1)"},
        {"../../.bashrc", {}, "bashrc"},
        {"../../.bashrc", {"bashrc"}, "bashrc (1)"},
        {"", {"download"}, "download (1)"},
    };
    const std::filesystem::path folder("/home/user/Downloads");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.suggested);
        const auto plan = plan_download(folder, each.suggested, [&](const auto& path) {
            EXPECT_EQ(path.parent_path(), folder);
            return each.existing.contains(utf8_text(path.filename()));
        });
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->destination, folder / each.destination);
        EXPECT_EQ(plan->temporary, folder / (std::string(each.destination) + ".part"));
    }
}

TEST(DownloadName, AFolderWhereEveryNameIsTakenIsAnError) {
    const auto plan = plan_download("/downloads", "report.csv",
                                    [](const std::filesystem::path&) { return true; });
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().message, "the download folder " + utf8_text("/downloads") +
                                        " already holds 10000 files named like report.csv");
}

// A folder of its own for each test, removed afterwards.
class DownloadFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() /
                   ("download-name-" + std::to_string(random()) + "-" + std::to_string(random()));
        ASSERT_TRUE(std::filesystem::create_directory(m_folder));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream file(m_folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            found.insert(utf8_text(entry.path().filename()));
        }
        return found;
    }

    std::filesystem::path m_folder;
};

TEST_F(DownloadFolder, ACompleteDownloadLandsBesideTheUsersFileOfTheSameName) {
    write("report.csv", "the user's own figures");
    const auto plan = plan_download(m_folder, "report.csv", exists_on_disk);
    ASSERT_TRUE(plan.has_value());
    write(utf8_text(plan->temporary.filename()), "the server's figures");

    const auto placed = move_into_place(*plan);

    ASSERT_TRUE(placed.has_value()) << placed.error().message;
    EXPECT_EQ(*placed, m_folder / "report (1).csv");
    EXPECT_EQ(read("report.csv"), "the user's own figures");
    EXPECT_EQ(read("report (1).csv"), "the server's figures");
    EXPECT_EQ(names(), (std::set<std::string>{"report.csv", "report (1).csv"}));
}

TEST_F(DownloadFolder, AFileThatAppearedWhileTheDownloadRanIsNotReplaced) {
    const auto plan = plan_download(m_folder, "report.csv", exists_on_disk);
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->destination, m_folder / "report.csv");
    write(utf8_text(plan->temporary.filename()), "downloaded");
    write("report.csv", "saved meanwhile");
    write("report (1).csv", "also saved meanwhile");

    const auto placed = move_into_place(*plan);

    ASSERT_TRUE(placed.has_value()) << placed.error().message;
    EXPECT_EQ(*placed, m_folder / "report (2).csv");
    EXPECT_EQ(read("report.csv"), "saved meanwhile");
    EXPECT_EQ(read("report (1).csv"), "also saved meanwhile");
    EXPECT_EQ(read("report (2).csv"), "downloaded");
    EXPECT_FALSE(exists_on_disk(plan->temporary));
}

TEST_F(DownloadFolder, AMissingTemporaryFileIsAnErrorAndMakesNoFile) {
    const auto plan = plan_download(m_folder, "report.csv", exists_on_disk);
    ASSERT_TRUE(plan.has_value());

    const auto placed = move_into_place(*plan);

    ASSERT_FALSE(placed.has_value());
    // The system's own words for the missing file follow.
    EXPECT_TRUE(placed.error().message.starts_with("could not move the download " +
                                                   utf8_text(plan->temporary) + " to " +
                                                   utf8_text(plan->destination) + ": "))
        << placed.error().message;
    EXPECT_TRUE(names().empty());
}

TEST_F(DownloadFolder, AFolderIsMadeWithItsParentsUnlessAFileHasItsName) {
    EXPECT_TRUE(make_folder(m_folder / "a" / "b").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "a" / "b"));
    EXPECT_TRUE(make_folder(m_folder / "a").has_value());

    write("plain", "x");
    const auto made = make_folder(m_folder / "plain");
    ASSERT_FALSE(made.has_value());
    EXPECT_TRUE(made.error().message.starts_with("could not make the download folder " +
                                                 utf8_text(m_folder / "plain") + ": "))
        << made.error().message;
    EXPECT_EQ(read("plain"), "x");
}

TEST_F(DownloadFolder, ABrokenLinkTakesItsName) {
    std::error_code error;
    std::filesystem::create_symlink(m_folder / "nowhere", m_folder / "report.csv", error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    const auto plan = plan_download(m_folder, "report.csv", exists_on_disk);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->destination, m_folder / "report (1).csv");
}

} // namespace
} // namespace shell::download
