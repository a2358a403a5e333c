// The firmware's start-up run once inside the test process as the executable
// runs it (board up, start-up, board down; its threads stopped again), so the
// tables stay linked and the devices open for the tests.
// Header only: a test that does not use it does not link the firmware's main.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "board/board_root.h"
#include "board/sim_board.h"
#include "board/sim_fpga.h"
#include "support/test_support.h"

int dso2_main(int argc, char** argv);

namespace testsupport {

class StartedFirmware : public ::testing::Environment {
public:
    // `prepare` fills the fresh root before start-up (a model file, say).
    explicit StartedFirmware(std::function<void(const TempRoot&)> prepare = {}) : m_prepare(std::move(prepare)) {}

    void SetUp() override
    {
        m_root = std::make_unique<TempRoot>();
        if (m_prepare) m_prepare(*m_root);
        setenv("DSO_ROOT", m_root->dir().c_str(), 1);
        setenv("DSO_EXIT_AFTER_START", "1", 1);
        board::sim_fpga_reset();
        std::string arg0 = "dso";
        char* argv[] = {arg0.data(), nullptr};
        board::set_root(m_root->dir());
        std::string error;
        if (!board::sim_board_start(&error)) std::fprintf(stderr, "board: %s\n", error.c_str());
        s_exit = dso2_main(1, argv);
        board::sim_board_stop();
        unsetenv("DSO_EXIT_AFTER_START");
    }
    void TearDown() override { m_root.reset(); }
    // What start-up returned (-1 before it ran).
    static inline int s_exit = -1;

private:
    std::function<void(const TempRoot&)> m_prepare;
    std::unique_ptr<TempRoot> m_root;
};

}  // namespace testsupport
