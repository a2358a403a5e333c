// Model and brand identification. The model code is the name of a marker
// file "/kvx..." in the root; from it come the sample-rate and bandwidth
// classes, and it is republished in "/logotype". Brand and model designation
// come from the one-line file "/logotype.dis" ("brand_type").
#pragma once

#include <cstddef>

inline constexpr std::size_t KVX_TYPE_TEXT = 32;
inline constexpr std::size_t KVX_CODE_LEN = 8;
inline constexpr const char* KVX_LISTING_FILE = "/tmpkvx";
inline constexpr const char* KVX_LOGO_FILE = "/logotype";
inline constexpr const char* KVX_BRAND_FILE = "/logotype.dis";
inline constexpr std::size_t KVX_BRAND_FILE_MAX = 100;
inline constexpr const char* KVX_DEFAULT_BRAND = "pelrox";
inline constexpr const char* KVX_DEFAULT_TYPE = "PXR7308M";

int Init_KVX_Type();
// 1 identified, 0 no marker file (the start values stay).
int Init_KVX_TypeFromFile();
int SyncKvxTypeToLogoFile();

// The model code ("null" until identified).
const char* GetKVXTypeStr();
int GetKVXSps();
int GetKVXBandWidth();
int Kvx_Check4813R();
int Kvx_Check8256R();
int Kvx_Check2718R();
int Kvx_Check5924R();

// Brand and designation of the file at path, each cut to its target's size
// less one; the defaults when the file cannot be read or is longer than 100
// bytes.
void GetBrand(char* target, std::size_t targetSize, const char* path);
void GetType(char* target, std::size_t targetSize, const char* path);
// Either target may be null. 0, or -1 when the file cannot be opened or is
// longer than 100 bytes (the targets are then left alone).
int SepBrandAndType(char* brandTarget, std::size_t brandSize, char* typeTarget, std::size_t typeSize,
                    const char* path);

// Back to the start values, or a code set directly (tests of the modules
// that read the model).
void Kvx_ResetType();
void Kvx_SetTypeStr(const char* code);
