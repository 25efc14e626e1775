// A long lesson in the real window: 64 balloons launched and brought back in random order,
// round after round, with saves in between. Memory of the host and of its two web processes
// is sampled every minute; the run fails when memory keeps growing or the page logs any
// script error.
//
// Runs 3 minutes by default (the CI budget); MIRVO_SOAK_MINUTES asks for a longer run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "harness.h"

namespace mirvo::testing {
namespace {

// Allowed growth of resident memory from the sample after the first round (warm-up) to the
// last sample. A leak of one balloon element, listener or image per launch would, over the
// thousands of launches of a run, go well beyond these.
constexpr long kUiGrowthBoundMiB = 40;
constexpr long kWebGrowthBoundMiB = 80;
constexpr long kNetworkGrowthBoundMiB = 30;
constexpr long kTotalGrowthBoundMiB = 120;

constexpr int kStudents = 64;

struct Sample {
  double minute = 0;
  long ui = -1, web = -1, network = -1;
  long total() const { return ui + web + network; }
};

class SoakTest : public HostTest {
 protected:
  Sample sample(double minute) {
    Sample s;
    s.minute = minute;
    s.ui = test_support::rss_kib(getpid());
    const pid_t web = test_support::find_descendant(getpid(), test_support::kWebProcessName);
    const pid_t network = test_support::find_descendant(getpid(), "WebKitNetworkPr");
    s.web = web != 0 ? test_support::rss_kib(web) : -1;
    s.network = network != 0 ? test_support::rss_kib(network) : -1;
    std::cout << "memory at " << minute << " min: ui " << s.ui / 1024 << " MiB, web "
              << s.web / 1024 << " MiB, network " << s.network / 1024 << " MiB" << std::endl;
    return s;
  }

  // Runs `body` in the page; its value comes back through JSON text, which carries any
  // plain value the same way whatever frame or task the script finished in.
};

TEST_F(SoakTest, SixtyFourBalloonsRoundAfterRound) {
  ASSERT_EQ(eval_json(kInstallErrorCollector), true);
  ASSERT_TRUE(wait_until([&] { return file_exists(state_file()); }))
      << "start-up writes the state file";

  double minutes = 3.0;
  if (const char* asked = std::getenv("MIRVO_SOAK_MINUTES"); asked != nullptr && *asked != '\0') {
    minutes = std::max(0.5, std::atof(asked));
  }
  // Leave room for start-up and the checks at the end within the 3-minute CI budget.
  const auto run_for =
      std::chrono::duration<double, std::ratio<60>>(minutes) - std::chrono::seconds(25);

  // The class, typed in through the page's own handlers, then started.
  ASSERT_EQ(
      eval_json("for (let i = 1; i <= " + std::to_string(kStudents) +
                "; i++) {"
                "  el('studentName').value = 'Öğrenci ' + i;"
                "  el('studentName').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', "
                "bubbles: true}));"
                "}"
                "el('startBtn').click();"
                "return document.querySelectorAll('#waiting .balloon').length;"),
      kStudents);

  const pid_t web = test_support::find_descendant(getpid(), test_support::kWebProcessName);
  const pid_t network = test_support::find_descendant(getpid(), "WebKitNetworkPr");
  ASSERT_NE(web, 0) << "the web process is a descendant of this process";
  ASSERT_NE(network, 0) << "the network process is a descendant of this process";

  std::mt19937 random(20240611);
  const auto started = std::chrono::steady_clock::now();
  auto elapsed_min = [&] {
    return std::chrono::duration<double, std::ratio<60>>(std::chrono::steady_clock::now() - started)
        .count();
  };

  std::vector<Sample> samples{sample(0)};
  Sample warm;
  double next_sample = 1.0;
  int rounds = 0, launches = 0, saves = 0;
  while (std::chrono::steady_clock::now() - started < run_for) {
    const unsigned seed = random();
    // Launch every waiting card in a shuffled order, a few per frame.
    const nlohmann::json launched = eval_json(
        "let seed = " + std::to_string(seed) +
        ";"
        "const rnd = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;"
        "const cards = [...document.querySelectorAll('#waiting .balloon')];"
        "for (let i = cards.length - 1; i > 0; i--) { const j = Math.floor(rnd() * (i + 1)); "
        "[cards[i], cards[j]] = [cards[j], cards[i]]; }"
        "for (let k = 0; k < cards.length; k++) {"
        "  cards[k].click();"
        "  if (k % 8 === 7) await new Promise(r => requestAnimationFrame(r));"
        "}"
        "return {cards: cards.length, flying: state.flying.size, left: "
        "document.querySelectorAll('#waiting .balloon').length};");
    ASSERT_EQ(launched["cards"], kStudents) << "round " << rounds;
    ASSERT_EQ(launched["flying"], kStudents) << "round " << rounds;
    ASSERT_EQ(launched["left"], 0) << "round " << rounds;
    launches += kStudents;
    spin(400 + static_cast<int>(random() % 800));  // let them climb and drift a while

    // A save in between: the class name changes as if typed.
    const std::string name = "Soak " + std::to_string(rounds);
    eval_json("el('className').value = '" + name +
              "';"
              "el('className').dispatchEvent(new Event('input', {bubbles: true})); return true;");
    ++saves;

    // Bring them back: double-clicks in shuffled order, or now and then the reset button.
    const bool by_button = rounds % 5 == 4;
    const nlohmann::json back = eval_json(
        "let seed = " + std::to_string(seed ^ 0x5bd1e995u) +
        ";"
        "const rnd = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;" +
        std::string(
            by_button ? "el('resetBtn').click();"
                      : "const flying = [...document.querySelectorAll('#sky > .flying')];"
                        "for (let i = flying.length - 1; i > 0; i--) { const j = Math.floor(rnd() "
                        "* (i + 1)); [flying[i], flying[j]] = [flying[j], flying[i]]; }"
                        "for (let k = 0; k < flying.length; k++) {"
                        "  flying[k].dispatchEvent(new MouseEvent('dblclick', {bubbles: true}));"
                        "  if (k % 8 === 7) await new Promise(r => requestAnimationFrame(r));"
                        "}") +
        "return {flying: state.flying.size, motion: state.motion.size,"
        "        elements: document.querySelectorAll('#sky > .flying').length,"
        "        waiting: document.querySelectorAll('#waiting .balloon').length};");
    ASSERT_EQ(back["flying"], 0) << "round " << rounds;
    ASSERT_EQ(back["motion"], 0) << "round " << rounds;
    ASSERT_EQ(back["elements"], 0) << "round " << rounds;
    ASSERT_EQ(back["waiting"], kStudents) << "round " << rounds;

    // Every few rounds the roster changes too: one student goes and a new one comes.
    if (rounds % 7 == 6) {
      eval_json(
          "el('editBtn').click();"
          "document.querySelector('#students .student:last-child .del').click();"
          "el('studentName').value = 'Yeni ' + " +
          std::to_string(rounds) +
          ";"
          "el('studentName').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: "
          "true}));"
          "el('startBtn').click(); return true;");
      saves += 3;
    }

    ++rounds;
    if (rounds == 1) {
      warm = sample(elapsed_min());
      samples.push_back(warm);
    }
    if (elapsed_min() >= next_sample) {
      samples.push_back(sample(elapsed_min()));
      next_sample += 1.0;
    }
    const nlohmann::json errors = eval_json(kReadScriptErrors);
    ASSERT_TRUE(errors.empty()) << "script errors after round " << rounds << ": " << errors.dump();
  }
  spin(300);
  const Sample last = sample(elapsed_min());
  samples.push_back(last);
  std::cout << rounds << " rounds, " << launches << " launches, " << saves << " saves" << std::endl;
  ASSERT_GE(rounds, 3) << "the run did too little to say anything";

  // The state file holds the last class name and the whole class.
  ASSERT_TRUE(wait_until([&] {
    const auto j = nlohmann::json::parse(read_file(state_file()), nullptr, false);
    return j.is_object() && j.value("className", "") == "Soak " + std::to_string(rounds - 1) &&
           j["students"].is_array() && j["students"].size() == kStudents;
  })) << read_file(state_file()).substr(0, 300);
  EXPECT_EQ(eval_json(kReadScriptErrors), nlohmann::json::array());
  EXPECT_TRUE(other_toplevels(window()).empty()) << "nothing in the run opens a window";

  for (const Sample& s : samples) {
    ASSERT_GT(s.ui, 0);
    ASSERT_GT(s.web, 0) << "the web process lives throughout";
    ASSERT_GT(s.network, 0) << "the network process lives throughout";
  }
  auto mib = [](long kib) { return kib / 1024; };
  EXPECT_LE(mib(last.ui - warm.ui), kUiGrowthBoundMiB) << "host process memory keeps growing";
  EXPECT_LE(mib(last.web - warm.web), kWebGrowthBoundMiB) << "web process memory keeps growing";
  EXPECT_LE(mib(last.network - warm.network), kNetworkGrowthBoundMiB)
      << "network process memory keeps growing";
  EXPECT_LE(mib(last.total() - warm.total()), kTotalGrowthBoundMiB) << "memory keeps growing";
}

}  // namespace
}  // namespace mirvo::testing
