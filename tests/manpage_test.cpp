// SPDX-License-Identifier: GPL-3.0-or-later
// The man pages say what the inputs table and the programs' own help say.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "calc/array_inputs.h"
#include "calc/inputs.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string Output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        out.append(buffer, n);
    }
    return out;
}

// The page's text with the escapes it uses turned into the characters they draw.
std::string Unescaped(std::string text) {
    const std::pair<std::string, std::string> escapes[] = {
        {"\\-", "-"},        {"\\(mc", "\u00B5"}, {"\\(S2", "\u00B2"}, {"\\(*W", "\u03A9"},
        {"\\(*b", "\u03B2"}, {"\\(mu", "\u00D7"}, {"\\(en", "\u2013"}, {"\\fB", ""},
        {"\\fR", ""},        {"\\fI", ""}};
    for (const auto& [from, to] : escapes) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;) {
            text.replace(at, from.size(), to);
            at += to.size();
        }
    }
    return text;
}

const std::string kCliPage = Unescaped(ReadFile(R2MEL_SOURCE_DIR "/packaging/r2mel-cli.1"));

// Each input's option, what it holds, its unit and its default, as the table has them.
TEST(ManPage, ListsEveryInputAsTheTableDoes) {
    ASSERT_FALSE(kCliPage.empty());
    std::size_t from = 0;
    for (calc::InputBox box : calc::kDisplayOrder) {
        const calc::InputInfo& info = calc::Info(box);
        std::string entry =
            ".BI " + std::string(info.option) + " \" TEXT\"\n" + std::string(info.meaning);
        if (!info.unit.empty()) entry += ", " + std::string(info.unit);
        entry += " (default " + std::string(info.default_text) + ")\n";
        const std::size_t at = kCliPage.find(entry, from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order:\n" << entry;
        if (at != std::string::npos) from = at;
    }
}

// Each array input the table has its own option for: its entry with the table's metavar,
// and its default where it has one, in the table's order; and --help shows the same default.
TEST(ManPage, ListsEveryArrayInputAsTheTableDoes) {
    const std::string help = Output("'" R2MEL_CLI "' --help");
    const std::size_t section = kCliPage.find(".SH ARRAY ANALYSIS");
    ASSERT_NE(section, std::string::npos);
    std::size_t from = section;
    for (calc::array::ArrayInput input : calc::array::kArrayInputs) {
        const calc::array::ArrayInputInfo& info = calc::array::Info(input);
        if (info.box || input == calc::array::ArrayInput::kAt) continue;
        const std::string entry =
            ".BI " + std::string(info.option) + " \" " + std::string(info.metavar) + "\"\n";
        const std::size_t at = kCliPage.find(entry, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order:\n" << entry;
        from = at;
        const std::size_t end = kCliPage.find("\n.", at + entry.size());
        const std::string text = kCliPage.substr(at + entry.size(), end - at - entry.size());
        if (!info.default_text.empty()) {
            EXPECT_NE(text.find("(default " + std::string(info.default_text)), std::string::npos)
                << info.option << ":\n"
                << text;
            EXPECT_NE(help.find(std::string(info.option) + " " + std::string(info.metavar) + "=" +
                                std::string(info.default_text)),
                      std::string::npos)
                << info.option;
        }
    }
}

// Every option --help lists is on the page, and the page names no option the program lacks.
TEST(ManPage, NamesTheOptionsTheHelpLists) {
    const std::regex option("--[a-z]+");
    const auto options = [&](const std::string& text) {
        std::set<std::string> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
             it != std::sregex_iterator(); ++it) {
            found.insert(it->str());
        }
        return found;
    };
    const std::set<std::string> help = options(Output("'" R2MEL_CLI "' --help"));
    ASSERT_TRUE(help.count("--batch"));
    const std::set<std::string> page = options(kCliPage);
    for (const std::string& name : help) EXPECT_TRUE(page.count(name)) << name;
    for (const std::string& name : page) EXPECT_TRUE(help.count(name)) << name;
    EXPECT_NE(kCliPage.find(".BR r2mel-plot (1)"), std::string::npos);
}

}  // namespace
