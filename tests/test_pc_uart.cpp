// The PC link's frames and command handling with a scripted link in place of
// the USB device: what each request answers, and that refused requests get no
// answer and change nothing.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "host/pc_client.h"
#include "init/dso.h"
#include "opt/fpga_event.h"
#include "opt/key_event.h"
#include "opt/lagrange.h"
#include "opt/pc_uart.h"
#include "opt/process.h"
#include "opt/transform_module.h"
#include "support/test_support.h"

namespace {

std::deque<std::vector<std::uint8_t>> m_requests;
std::vector<std::vector<std::uint8_t>> m_answers;

int fake_read(std::uint8_t* buf)
{
    if (m_requests.empty()) return 0;
    std::vector<std::uint8_t> r = std::move(m_requests.front());
    m_requests.pop_front();
    if (r.size() > PC_UART_BUF_SIZE) return -2;  // what the device read gives for an over-long transfer
    std::memcpy(buf, r.data(), r.size());
    return static_cast<int>(r.size());
}

int fake_send(const std::uint8_t* data, int len)
{
    m_answers.emplace_back(data, data + len);
    return 0;
}

std::vector<std::uint8_t> frame(std::uint8_t lead, std::uint8_t cmd, std::vector<std::uint8_t> payload = {})
{
    return host::pc_build_frame(lead, cmd, payload);
}

class PcUart : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&setup, 0, sizeof setup);
        setup.menuId = DataItem{7, 63, 0};
        set_dso_address(&setup);
        link_pc_uart_event(&e_pc_uart);
        e_pc_uart.linkRead = fake_read;
        e_pc_uart.linkSend = fake_send;
        e_pc_uart.regShadow = &e_fpga;
        Trans_InitFromText("[TOTAL] 8\n[START]\n[VERT-CH1-VB] 4\n[VERT-CH2-VB] 4\n[END]\n", &setup);
        PcUart_SetDebugLinkOn(true);
        m_requests.clear();
        m_answers.clear();
    }
    void TearDown() override
    {
        Trans_Reset();
        PcUart_SetDebugLinkOn(false);
    }
    // Polls once per queued request; the answers that came.
    std::vector<std::vector<std::uint8_t>> exchange(std::vector<std::uint8_t> request)
    {
        m_answers.clear();
        m_requests.push_back(std::move(request));
        PcUartDoScan();
        return m_answers;
    }
    static std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& f)
    {
        const int l = f[1] | (f[2] << 8);
        return {f.begin() + 4, f.begin() + 2 + l};
    }

    testsupport::TempRoot root;
    DsoSetup setup{};
};

TEST_F(PcUart, MalformedFramesGetNoAnswerAndChangeNothing)
{
    // A settings write of the wrong size: answered (255) and applied nowhere.
    const std::vector<std::uint8_t> good = frame('S', 0x11, std::vector<std::uint8_t>(7, 1));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"wrong lead", good},
        {"zero length", {'S', 0, 0, 0x11, 0x64}},
        {"length one", {'S', 1, 0, 0x54}},
        {"length beyond the bytes read", {good.begin(), good.end() - 1}},
        {"bad checksum", good},
        {"three bytes", {'S', 2, 0}},
        {"oversize", std::vector<std::uint8_t>(PC_UART_BUF_SIZE + 1, 'S')},
    };
    cases[0].bytes[0] = 'X';
    cases[4].bytes.back() ^= 0x01;
    const DsoSetup before = setup;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int refused = PcUart_RefusedFrames();
        EXPECT_TRUE(exchange(c.bytes).empty());
        EXPECT_EQ(std::memcmp(&before, &setup, sizeof setup), 0);
        if (std::string_view(c.what) != "oversize") {
            EXPECT_EQ(PcUart_RefusedFrames(), refused + 1);
        }
    }
    // The same frame, well formed, is taken.
    const auto answers = exchange(good);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][3], 0x91);
}

TEST_F(PcUart, EchoAnswersUnderBitSevenAndAcceptsTheWildcardSum)
{
    auto request = frame('S', 0x00, {9, 8, 7});
    request.back() = 0x66;
    const auto answers = exchange(request);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][3], 0x80);
    EXPECT_EQ(payload(answers[0]), (std::vector<std::uint8_t>{9, 8, 7}));
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < answers[0].size(); ++i) sum += answers[0][i];
    EXPECT_EQ(answers[0].back(), sum & 0xFF);
}

TEST_F(PcUart, UnknownCommandsAndSubCommandsGetNoAnswer)
{
    EXPECT_TRUE(exchange(frame('S', 0x15)).empty());
    EXPECT_TRUE(exchange(frame('S', 0x12, {0, 7})).empty());
    EXPECT_TRUE(exchange(frame('S', 0x02, {1, 9})).empty());
    EXPECT_TRUE(exchange(frame('C', 0x7E)).empty());
}

TEST_F(PcUart, RefusedSettingsWriteAnswers255AndChangesNothing)
{
    const DsoSetup before = setup;
    const auto answers = exchange(frame('S', 0x11, std::vector<std::uint8_t>(7, 2)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), std::vector<std::uint8_t>{255});
    DsoSetup after = setup;
    after.pcLinkLed = before.pcLinkLed;  // the link cell is lit by any frame
    EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
}

TEST_F(PcUart, DebugSetIsServedOnlyWhileTheDebugLinkIsOn)
{
    PcUart_SetDebugLinkOn(false);
    EXPECT_TRUE(exchange(frame('C', 0x02)).empty());
    EXPECT_TRUE(exchange(frame('C', 0x40, std::vector<std::uint8_t>(100, 0xAB))).empty());
    EXPECT_EQ(setup.ch[0].coup.value, 0);
    PcUart_SetDebugLinkOn(true);
    const auto answers = exchange(frame('C', 0x02));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].size(), DSO_SETUP_SIZE + 5);
    EXPECT_EQ(answers[0][3], 0x82);
}

TEST_F(PcUart, RegisterReadsAreBounded)
{
    auto answers = exchange(frame('C', 0x00, {1, 70, 9}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][1] | (answers[0][2] << 8), 38);
    EXPECT_TRUE(exchange(frame('C', 0x00, {1, 70, 10})).empty());
    EXPECT_TRUE(exchange(frame('C', 0x42, {80, 1, 0, 0, 0})).empty());
    // Short requests are refused rather than read past their end.
    EXPECT_TRUE(exchange(frame('C', 0x00, {1})).empty());
    EXPECT_TRUE(exchange(frame('C', 0x01, {6, 0})).empty());  // not a multiple of 4
    EXPECT_TRUE(exchange(frame('C', 0x01, {0x04, 0x10})).empty());  // beyond 4096
}

TEST_F(PcUart, LaneTimingTableSetsTheSpacingAndEightMargins)
{
    PcUart_SetDebugLinkOn(true);
    std::vector<std::uint8_t> p{0xE2, 0x04};  // spacing 1250
    for (int i = 0; i < 8; ++i) {
        const auto m = static_cast<std::uint16_t>(static_cast<std::int16_t>(990 + i));
        p.push_back(static_cast<std::uint8_t>(m & 0xFF));
        p.push_back(static_cast<std::uint8_t>(m >> 8));
    }
    EXPECT_EQ(exchange(frame('C', 0x45, p)).size(), 1u);
    EXPECT_EQ(Lagr_GetSpacing(), 1250);
    const std::array<std::int32_t, 9> want{0, 990, 991, 992, 993, 994, 995, 996, 997};
    EXPECT_EQ(Lagr_GetMargins(), want);
    // A short table is refused and changes nothing.
    EXPECT_TRUE(exchange(frame('C', 0x45, {0x10, 0x00})).empty());
    EXPECT_EQ(Lagr_GetSpacing(), 1250);
    Lagr_Init();
}

TEST_F(PcUart, RawSetupWriteReplacesOnlyWhatCame)
{
    EXPECT_TRUE(exchange(frame('C', 0x40, std::vector<std::uint8_t>(DSO_SETUP_SIZE + 1, 0xAB))).empty());
    EXPECT_EQ(setup.menuId.value, 7);
}

TEST_F(PcUart, UploadMovesTheFileOnlyWithTheRightSum)
{
    root.write_file("/target.bin", "old");
    std::vector<std::uint8_t> name = {0};
    for (char c : std::string("/target.bin")) name.push_back(static_cast<std::uint8_t>(c));
    ASSERT_EQ(exchange(frame('C', 0x50, name)).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x50, {1, 'n', 'e', 'w'})).size(), 1u);
    auto answers = exchange(frame('C', 0x50, {2, 0x00}));  // wrong sum
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), std::vector<std::uint8_t>{1});
    EXPECT_EQ(root.read_file("/target.bin"), "old");

    ASSERT_EQ(exchange(frame('C', 0x50, name)).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x50, {1, 'n', 'e'})).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x50, {1, 'w'})).size(), 1u);
    const unsigned sum = ('n' + 'e' + 'w') & 0xFF;
    answers = exchange(frame('C', 0x50, {2, static_cast<std::uint8_t>(sum)}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(payload(answers[0]).empty());
    EXPECT_EQ(root.read_file("/target.bin"), "new");
    struct stat st{};
    ASSERT_EQ(::stat(root.host("/target.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "an upload lands without execute bits";
    // Data without a name frame touches nothing.
    EXPECT_TRUE(exchange(frame('C', 0x50, {1, 'x'})).empty());
    EXPECT_FALSE(root.exists("/tmpp"));
}

// A program the PC uploads onto a path the firmware starts a program by is
// never started, even with its execute bits set by a shell line after.
TEST_F(PcUart, UploadedProgramIsNeverStarted)
{
    const std::string ran = root.dir() + "-ran";
    const std::string script = "#!/bin/sh\necho \"$@\" > " + ran + "\n";
    for (const std::string target : {"/usr/gpg149arm/bin/gpg", "/usr/lib/cups/filter/rastertohp"}) {
        SCOPED_TRACE(target);
        std::filesystem::create_directories(root.host(target.substr(0, target.rfind('/'))));
        std::vector<std::uint8_t> name = {0};
        for (char c : target) name.push_back(static_cast<std::uint8_t>(c));
        ASSERT_EQ(exchange(frame('C', 0x50, name)).size(), 1u);
        std::vector<std::uint8_t> data = {1};
        unsigned sum = 0;
        for (char c : script) {
            data.push_back(static_cast<std::uint8_t>(c));
            sum += static_cast<std::uint8_t>(c);
        }
        ASSERT_EQ(exchange(frame('C', 0x50, data)).size(), 1u);
        ASSERT_EQ(exchange(frame('C', 0x50, {2, static_cast<std::uint8_t>(sum & 0xFF)})).size(), 1u);
        ASSERT_EQ(root.read_file(target), script);
        struct stat st{};
        ASSERT_EQ(::stat(root.host(target).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0111, 0u);
        std::vector<std::uint8_t> line;
        for (char c : "chmod 755 " + target) line.push_back(static_cast<std::uint8_t>(c));
        exchange(frame('C', PC_DBG_SHELL, line));
        ASSERT_EQ(::stat(root.host(target).c_str(), &st), 0);
        ASSERT_EQ(st.st_mode & 0777, 0755u);
        Process_Run({target, "--version"});
        EXPECT_FALSE(std::filesystem::exists(ran));
    }
}

// The upload's temporary "/tmpp" is written fresh: a link planted there
// (onto the calibration record) is replaced, and a pipe there is neither
// waited on nor written into; the upload lands whole either way.
TEST_F(PcUart, UploadTemporaryIsNeverALinkOrAPipe)
{
    const std::string cal = "/param/sav/chk7qm_091023";
    const std::string calText(300, 'C');
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a link");
        root.write_file(cal, calText);
        std::filesystem::remove(root.host("/target.bin"));
        if (pipe) {
            ASSERT_EQ(::mkfifo(root.host("/tmpp").c_str(), 0644), 0);
        } else {
            std::filesystem::create_symlink(cal, root.host("/tmpp"));
        }
        std::vector<std::uint8_t> name = {0};
        for (char c : std::string("/target.bin")) name.push_back(static_cast<std::uint8_t>(c));
        ASSERT_EQ(exchange(frame('C', 0x50, name)).size(), 1u);
        ASSERT_EQ(exchange(frame('C', 0x50, {1, 'o', 'k'})).size(), 1u);
        const auto answers = exchange(frame('C', 0x50, {2, static_cast<std::uint8_t>(('o' + 'k') & 0xFF)}));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(payload(answers[0]).empty());
        EXPECT_EQ(root.read_file("/target.bin"), "ok");
        EXPECT_EQ(root.read_file(cal), calText);
        EXPECT_FALSE(root.exists("/tmpp"));
    }
}

// A name from the PC that starts with "-" is a file name, never an option of
// the move (which would then lose the upload or move it somewhere else).
TEST_F(PcUart, UploadNameStartingWithADashIsAFileName)
{
    for (const std::string target : {"-f", "--target-directory=param"}) {
        SCOPED_TRACE(target);
        std::vector<std::uint8_t> name = {0};
        for (char c : target) name.push_back(static_cast<std::uint8_t>(c));
        ASSERT_EQ(exchange(frame('C', 0x50, name)).size(), 1u);
        ASSERT_EQ(exchange(frame('C', 0x50, {1, 'o', 'k'})).size(), 1u);
        const unsigned sum = ('o' + 'k') & 0xFF;
        ASSERT_EQ(exchange(frame('C', 0x50, {2, static_cast<std::uint8_t>(sum)})).size(), 1u);
        EXPECT_EQ(root.read_file("/" + target), "ok");
        EXPECT_FALSE(root.exists("/param/tmpp"));
    }
}

// A file that cannot be put at its target (no such folder) is an upload
// refused: the PC gets the upload error, not OK.
TEST_F(PcUart, UploadThatCannotBePutInPlaceIsAnError)
{
    std::vector<std::uint8_t> name = {0};
    for (char c : std::string("/no/such/folder/x.bin")) name.push_back(static_cast<std::uint8_t>(c));
    ASSERT_EQ(exchange(frame('C', 0x50, name)).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x50, {1, 'o', 'k'})).size(), 1u);
    const unsigned sum = ('o' + 'k') & 0xFF;
    const auto answers = exchange(frame('C', 0x50, {2, static_cast<std::uint8_t>(sum)}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), std::vector<std::uint8_t>{1});
    EXPECT_FALSE(root.exists("/no/such/folder/x.bin"));
}

// An upload names a file: the root, "..", a folder or anything but a regular
// file (the live link socket, a pipe) is refused at the name frame and left
// as it was.
TEST_F(PcUart, UploadOntoTheRootAFolderOrASpecialFileIsRefused)
{
    std::filesystem::create_directories(root.host("/param"));
    ASSERT_EQ(::mkfifo(root.host("/pipe").c_str(), 0644), 0);
    for (const std::string target : {"/", "..", "/mnt/..", "/param", "/param/", "/pipe"}) {
        SCOPED_TRACE(target);
        std::vector<std::uint8_t> name = {0};
        for (char c : target) name.push_back(static_cast<std::uint8_t>(c));
        const auto answers = exchange(frame('C', 0x50, name));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(payload(answers[0]), std::vector<std::uint8_t>{1});
        EXPECT_TRUE(exchange(frame('C', 0x50, {1, 'o', 'k'})).empty());
        EXPECT_TRUE(exchange(frame('C', 0x50, {2, static_cast<std::uint8_t>(('o' + 'k') & 0xFF)})).empty());
        EXPECT_FALSE(root.exists("/tmpp"));
    }
    struct stat st{};
    ASSERT_EQ(::lstat(root.host("/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory(root.host("/param")));
}

// Each shell line answers its own output: one the runner refuses answers an
// empty one, never the previous line's.
TEST_F(PcUart, RefusedShellLineAnswersItsOwnEmptyOutput)
{
    auto line = [](const std::string& text) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        return frame('C', 0x11, bytes);
    };
    auto answers = exchange(line("echo first"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), (std::vector<std::uint8_t>{'f', 'i', 'r', 's', 't', '\n'}));
    for (const char* refused : {"echo 'unterminated", "/no/such/program", "echo a | "}) {
        SCOPED_TRACE(refused);
        answers = exchange(line(refused));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(payload(answers[0]).empty());
    }
}

// The normal-set file read never waits on a pipe or an endless device, and
// reads nothing through a link that leads out of the root.
TEST_F(PcUart, FileReadOfAPipeADeviceOrALinkOutGetsNoAnswer)
{
    ASSERT_EQ(::mkfifo(root.host("/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", root.host("/zero").c_str()), 0);
    testsupport::TempRoot outside;  // a folder beside the root
    outside.write_file("/secret", "host file");
    ASSERT_EQ(::symlink(outside.dir().c_str(), root.host("/out").c_str()), 0);
    board::set_root(root.dir());
    for (const char* path : {"/fifo", "/zero", "/out/secret"}) {
        SCOPED_TRACE(path);
        std::vector<std::uint8_t> req = {0};
        for (const char* c = path; *c != '\0'; ++c) req.push_back(static_cast<std::uint8_t>(*c));
        EXPECT_TRUE(exchange(frame('S', 0x10, req)).empty());
    }
}

// A file beyond what a file read serves gets no answer and is not read.
TEST_F(PcUart, FileReadOfATooLargeFileIsRefusedUnread)
{
    testsupport::make_sparse_file(root.host("/big.bin"), host::PC_READ_FILE_MAX + 1);
    std::vector<std::uint8_t> req = {0};
    for (char c : std::string("/big.bin")) req.push_back(static_cast<std::uint8_t>(c));
    const std::uint64_t before = testsupport::bytes_read_so_far();
    EXPECT_TRUE(exchange(frame('S', 0x10, req)).empty());
    EXPECT_LT(testsupport::bytes_read_so_far() - before, 64u * 1024);
}

TEST_F(PcUart, RewriteKeepsEveryDataFrameAndABadSumLeavesTheTarget)
{
    root.write_file("/conf.txt", "original");
    std::vector<std::uint8_t> name = {0};
    for (char c : std::string("/conf.txt")) name.push_back(static_cast<std::uint8_t>(c));
    ASSERT_EQ(exchange(frame('C', 0x60, name)).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x60, {1, 'a', 'b'})).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x60, {1, 'c'})).size(), 1u);
    EXPECT_EQ(root.read_file("/conf.txt"), "original");  // nothing until the sum is checked
    auto answers = exchange(frame('C', 0x60, {2, 0x01}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), std::vector<std::uint8_t>{17});
    EXPECT_EQ(root.read_file("/conf.txt"), "original");

    ASSERT_EQ(exchange(frame('C', 0x60, name)).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x60, {1, 'a', 'b'})).size(), 1u);
    ASSERT_EQ(exchange(frame('C', 0x60, {1, 'c'})).size(), 1u);
    answers = exchange(frame('C', 0x60, {2, static_cast<std::uint8_t>(('a' + 'b' + 'c') & 0xFF)}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(payload(answers[0]).empty());
    EXPECT_EQ(root.read_file("/conf.txt"), "abc");

    std::vector<std::uint8_t> missing = {0};
    for (char c : std::string("/none.txt")) missing.push_back(static_cast<std::uint8_t>(c));
    answers = exchange(frame('C', 0x60, missing));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), std::vector<std::uint8_t>{17});
}

TEST_F(PcUart, FileReadComesInChunksWithAnEmptyLastOneOnExactMultiples)
{
    root.write_file("/exact.bin", std::string(PC_UART_DATA_CHUNK, 'z'));
    std::vector<std::uint8_t> req = {0};
    for (char c : std::string("/exact.bin")) req.push_back(static_cast<std::uint8_t>(c));
    const auto answers = exchange(frame('S', 0x10, req));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(payload(answers[0]).size(), static_cast<std::size_t>(PC_UART_DATA_CHUNK) + 1);
    EXPECT_EQ(payload(answers[1]), std::vector<std::uint8_t>{1});
    EXPECT_EQ(payload(answers[2]), (std::vector<std::uint8_t>{2, static_cast<std::uint8_t>((PC_UART_DATA_CHUNK * 'z') & 0xFF)}));
    // A missing file and an over-long name get nothing.
    std::vector<std::uint8_t> longName(40, 'a');
    longName[0] = 0;
    EXPECT_TRUE(exchange(frame('S', 0x10, longName)).empty());
    std::vector<std::uint8_t> none = {0, '/', 'n', 'o'};
    EXPECT_TRUE(exchange(frame('S', 0x10, none)).empty());
}

TEST_F(PcUart, PanelLockCountsDownToAnUnsolicitedUnlock)
{
    ASSERT_EQ(exchange(frame('S', 0x12, {1, 1})).size(), 1u);
    EXPECT_EQ(setup.keyLock.value, 1);
    m_answers.clear();
    PcUart_PanelLockJob();
    EXPECT_EQ(setup.keyLock.value, 1);
    EXPECT_TRUE(m_answers.empty());
    PcUart_PanelLockJob();
    EXPECT_EQ(setup.keyLock.value, 0);
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0][3], 0x92);
    EXPECT_EQ(payload(m_answers[0]), (std::vector<std::uint8_t>{1, 0}));
    m_answers.clear();
    PcUart_PanelLockJob();
    EXPECT_TRUE(m_answers.empty());
}

// What the status cells were drawn with, in drawing order.
std::vector<int> m_lockCells;
std::vector<int> m_linkCells;

TEST_F(PcUart, KeyLockAndLinkCellsAreRedrawnWithTheirState)
{
    const StatusShowEvent saved = e_show.status;
    m_lockCells.clear();
    m_linkCells.clear();
    e_show.status.showKeyLock = [] { m_lockCells.push_back(get_dso_address()->keyLock.value); };
    e_show.status.showPcUsb = [] { m_linkCells.push_back(get_dso_address()->pcLinkLed.value); };
    ASSERT_EQ(exchange(frame('S', 0x12, {1, 1})).size(), 1u);
    EXPECT_EQ(m_lockCells, std::vector<int>{1});
    EXPECT_EQ(m_linkCells, std::vector<int>{1}) << "the link cell lights with the first frame";
    ASSERT_EQ(exchange(frame('S', 0x00, {5})).size(), 1u);
    EXPECT_EQ(setup.pcLinkLed.value, 1) << "lit while the PC talks";
    ASSERT_EQ(exchange(frame('S', 0x12, {1, 0})).size(), 1u);
    EXPECT_EQ(m_lockCells, (std::vector<int>{1, 0}));
    // Silence: the countdown unlocks the panel and puts the link cell out.
    PcUart_PanelLockJob();
    PcUart_PanelLockJob();
    EXPECT_EQ(m_lockCells, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(m_linkCells, (std::vector<int>{1, 0}));
    e_show.status = saved;
}

// A PC that stops reading holds the link thread in its send: the key thread's
// panel release neither waits for it nor for the send lock it holds.
std::atomic<bool> m_sendEntered{false};
std::atomic<bool> m_sendReleased{false};
std::atomic<bool> m_sendGaveUp{false};
int stuck_send(const std::uint8_t*, int)
{
    m_sendEntered = true;
    for (int i = 0; i < 1000 && !m_sendReleased; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!m_sendReleased) m_sendGaveUp = true;
    return -1;
}

TEST_F(PcUart, PanelReleaseDoesNotWaitForAStuckSend)
{
    ASSERT_EQ(exchange(frame('S', 0x12, {1, 1})).size(), 1u);
    m_sendEntered = false;
    m_sendReleased = false;
    m_sendGaveUp = false;
    e_pc_uart.linkSend = stuck_send;
    std::thread link([] {
        std::vector<std::uint8_t> f = frame('S', 0x00, {1, 2, 3});
        SendToPcUart(f.data());
    });
    for (int i = 0; i < 1000 && !m_sendEntered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(m_sendEntered);
    PcUart_PanelLockJob();
    PcUart_PanelLockJob();
    const bool returnedFirst = !m_sendGaveUp;
    m_sendReleased = true;
    link.join();
    EXPECT_TRUE(returnedFirst);
    EXPECT_EQ(setup.keyLock.value, 0);
}

TEST_F(PcUart, VirtualKeyAnswersTheMenuBeforeTheKey)
{
    const auto answers = exchange(frame('S', 0x13, {60}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), std::vector<std::uint8_t>{7});
}

TEST_F(PcUart, ANewerVirtualKeyReplacesOneStillPending)
{
    struct Case {
        int first, second, handled;
    };
    // Index 19 is RUN/STOP (key 21), 24 is CH1 (key 15); 60 and 255 name no key.
    const Case cases[] = {{19, 24, 15}, {24, 19, 21}, {19, 60, 0}, {19, 255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        while (Trans_VirtualKeyToDsoKey() != 0) {
        }
        EXPECT_EQ(exchange(frame('S', 0x13, {static_cast<std::uint8_t>(c.first)})).size(), 1u);
        EXPECT_EQ(exchange(frame('S', 0x13, {static_cast<std::uint8_t>(c.second)})).size(), 1u);
        // One key-thread tick takes what is pending.
        EXPECT_EQ(Trans_VirtualKeyToDsoKey(), c.handled);
        EXPECT_EQ(Trans_VirtualKeyToDsoKey(), 0);
    }
}

// The key thread releases the panel with its own key mutex held: the release
// must neither wait for that mutex nor let go of it.
TEST_F(PcUart, PanelReleaseFromTheKeyThreadKeepsItsKeyMutex)
{
    ASSERT_EQ(exchange(frame('S', 0x12, {1, 1})).size(), 1u);
    m_answers.clear();
    ASSERT_EQ(LockKeyOnMutex(), 0);
    PcUart_PanelLockJob();
    PcUart_PanelLockJob();
    EXPECT_EQ(setup.keyLock.value, 0);
    EXPECT_EQ(m_answers.size(), 1u);
    int other = 0;
    std::thread([&] {
        other = pthread_mutex_trylock(Key_OnMutex());
        if (other == 0) pthread_mutex_unlock(Key_OnMutex());
    }).join();
    EXPECT_EQ(other, EBUSY) << "the key mutex was let go";
    EXPECT_EQ(UnlockKeyOnMutex(), 0);
}

// A key thread that keeps its mutex: the PC's setup requests give up within
// their limit instead of hanging the link, and change nothing.
TEST_F(PcUart, SetupRequestsGiveUpWhileTheKeyThreadKeepsTheRecord)
{
    std::atomic<bool> held{false}, release{false};
    std::thread keyThread([&] {
        LockKeyOnMutex();
        held = true;
        while (!release) std::this_thread::yield();
        UnlockKeyOnMutex();
    });
    while (!held) std::this_thread::yield();
    const DsoSetup before = setup;
    // It returns while the key thread still keeps the mutex: it gave up.
    EXPECT_TRUE(exchange(frame('S', 0x12, {0, 1})).empty()) << "run control";
    EXPECT_TRUE(held);
    release = true;
    keyThread.join();
    EXPECT_EQ(std::memcmp(&before, &setup, sizeof setup), 0);
    // With the record free again the same request is served.
    EXPECT_EQ(exchange(frame('S', 0x12, {0, 1})).size(), 1u);
    EXPECT_EQ(setup.runState.value, RUN_STATE_STOP);
}

}  // namespace
