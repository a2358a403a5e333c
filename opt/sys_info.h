// System information, vertical position limits and the test options read at
// start: "/sys.inf" with the model, versions and the start and update
// counters; the per-volts/div position limits; "/tst", "/param/adc_off" and
// the acquisition-type file "cur_acq.type".
#pragma once

#include <sys/time.h>

#include <array>
#include <cstdint>

#include "init/dso.h"

inline constexpr const char* SYS_INFO_PATH = "/sys.inf";
inline constexpr const char* SYS_INFO_TMP_PATH = "/sys.inf.tmp";
inline constexpr const char* SOFT_VERSION_TEXT = "2.06.3(130131.0)";
inline constexpr const char* TST_PATH = "/tst";
inline constexpr const char* ADC_OFF_PATH = "/param/adc_off";
inline constexpr const char* CUR_ACQ_TYPE_PATH = "cur_acq.type";

// Vertical position limit per VoltBaseId, in display points (25 per division).
extern const std::array<std::int32_t, VOLT_BASE_CNT> VOLT_POSI_LIMITES;

// The forced filter corner of the test file.
struct TstFilter {
    std::int32_t forced = 0;
    std::int32_t cornerId = 0;
    char text[32] = {};
};

extern std::array<std::int8_t, 8> g_multAdcModify;
extern std::array<std::int32_t, 3> maskEqu;

int InitSysInfo();
int AddStartTime(int startInc, int updateInc);
// 0 when "/sys.inf" was replaced; -1 when it could not be written (the old
// file is then left as it was).
int CreateSysInfo();
int InitSpsId();

void Limites_UploadVoltPos(std::int32_t pos, int ch);
void Limites_DownloadVoltPos(DataItem* posItem, std::int32_t vbId, std::int32_t fine, int ch);
void Limites_Init();

int Init_Tst();
int Init_MultAdcModify();
int TST_GetCornerFreqID(std::int32_t* out);
int CheckFileTstOn();

int init_acq_type();
int GetCurAcqType();
int ReadTypefromFile(std::int32_t* out);  // 1 when four bytes were read
int SaveTypeToFile(std::int32_t value);   // 1 when written
int SaveCurAcqType(std::int32_t value);

long time_diff_ms(const timeval& a, const timeval& b);
long time_diff_us(const timeval& a, const timeval& b);
void check_ppValue(std::int32_t* maxOut, std::int32_t* minOut, const std::int16_t* samples, int count);
