#pragma once
// The texts that the file page's status label shows (and lanxiu-file prints), exactly
// as the user sees them. UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

#include "filecrypt/file_outcome.h"

namespace lanxiu::status_text {

// Encrypting.
inline constexpr std::string_view kEncryptPasswordEmpty = "加密：密码不能为空";
inline constexpr std::string_view kEncryptPasswordsDiffer = "加密：两次输入的密码不一致";
// A password with a character that this system's converter cannot represent (a Windows
// without code page 54936): refused, since a shortened password would be another key.
inline constexpr std::string_view kEncryptPasswordUnrepresentable =
    "加密：密码中有本系统无法表示的字符，请换一个密码。";
inline constexpr std::string_view kEncryptWorking = "加密：正在加密，请稍等...";
inline constexpr std::string_view kEncryptInputMissing = "加密：指定文件不存在，未选择任何文件！";
inline constexpr std::string_view kEncryptCreateFailed = "加密：创建加密文件失败！";
inline constexpr std::string_view kEncryptDone = "加密：创建加密文件成功！";
// The file exists but cannot be read: reporting success for a container of nothing
// would hide the failure.
inline constexpr std::string_view kEncryptInputUnreadable = "加密：无法读取指定文件！";
// The output path is the input file: the container would replace the only plain copy.
inline constexpr std::string_view kEncryptOutputIsInput =
    "加密：保存路径不能与原文件相同，否则原文件将被覆盖！";
inline constexpr std::string_view kEncryptOutOfMemory = "加密：文件太大，内存不足，无法加密！";
inline constexpr std::string_view kEncryptSelfTestFailed = "加密：加密组件自检失败，无法继续。";
inline constexpr std::string_view kEncryptCancelled = "加密：操作已取消。";
// A batch told to keep the files that already have its names.
inline constexpr std::string_view kEncryptNameTaken = "加密：已有同名文件，已跳过！";
inline constexpr std::string_view kEncryptNameUnusable =
    "加密：文件名含有无法处理的字符，请改名后重试！";

// Decrypting.
inline constexpr std::string_view kDecryptWorking = "解密：正在解密，请稍等...";
inline constexpr std::string_view kDecryptOpenFailed =
    "解密：打开指定加密文件失败，未选择任何文件！";
inline constexpr std::string_view kDecryptPasswordUnrepresentable =
    "解密：密码中有本系统无法表示的字符，无法解密。";
inline constexpr std::string_view kDecryptNotContainer = "解密：指定文件不是加密文件！";
inline constexpr std::string_view kDecryptWrongPassword = "解密：不正确的密码！";
inline constexpr std::string_view kDecryptTampered = "解密：文件已经被非法篡改！";
inline constexpr std::string_view kDecryptDone = "解密：创建解密文件成功！";
inline constexpr std::string_view kDecryptOutOfMemory = "解密：文件太大，内存不足，无法解密！";
inline constexpr std::string_view kDecryptNoSpace = "解密：磁盘空间不足，无法解密！";
inline constexpr std::string_view kDecryptSelfTestFailed = "解密：加密组件自检失败，无法继续。";
inline constexpr std::string_view kDecryptCancelled = "解密：操作已取消。";
inline constexpr std::string_view kDecryptNameTaken = "解密：已有同名文件，已跳过！";
inline constexpr std::string_view kDecryptNameUnusable =
    "解密：文件名含有无法处理的字符，请改名后重试！";
// A layer's key check at the payload's end does not match: the container passed every
// check but was written under other inner keys.
inline constexpr std::string_view kDecryptForeignInnerKeys =
    "解密：文件无法恢复，它不是用本程序的内部密钥加密的！";
inline constexpr std::string_view kDecryptWriteFailed = "解密：创建解密文件失败！";
// lanxiu-file only: its decrypt refuses to replace the container unless asked to. The
// file page may replace it, once the restored file is complete.
inline constexpr std::string_view kDecryptOutputIsInput =
    "解密：保存路径不能与加密文件相同，否则加密文件将被覆盖！";

// The text that ends an encryption with this outcome. Outcomes that encrypting never
// gives fall back to the failure to create the container.
constexpr std::string_view EncryptText(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Done:
            return kEncryptDone;
        case FileOutcome::InputMissing:
            return kEncryptInputMissing;
        case FileOutcome::InputUnreadable:
            return kEncryptInputUnreadable;
        case FileOutcome::OutputIsInput:
            return kEncryptOutputIsInput;
        case FileOutcome::OutOfMemory:
            return kEncryptOutOfMemory;
        case FileOutcome::SelfTestFailed:
            return kEncryptSelfTestFailed;
        case FileOutcome::Cancelled:
            return kEncryptCancelled;
        case FileOutcome::NameTaken:
            return kEncryptNameTaken;
        case FileOutcome::NameUnusable:
            return kEncryptNameUnusable;
        default:
            return kEncryptCreateFailed;
    }
}

// The text that ends a decryption with this outcome.
constexpr std::string_view DecryptText(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Done:
            return kDecryptDone;
        case FileOutcome::InputMissing:
        case FileOutcome::InputUnreadable:
        case FileOutcome::OpenFailed:
            return kDecryptOpenFailed;
        case FileOutcome::NotContainer:
            return kDecryptNotContainer;
        case FileOutcome::WrongPassword:
            return kDecryptWrongPassword;
        case FileOutcome::Tampered:
            return kDecryptTampered;
        case FileOutcome::ForeignInnerKeys:
            return kDecryptForeignInnerKeys;
        case FileOutcome::OutputIsInput:
            return kDecryptOutputIsInput;
        case FileOutcome::OutputFailed:
            return kDecryptWriteFailed;
        case FileOutcome::OutOfMemory:
            return kDecryptOutOfMemory;
        case FileOutcome::NoSpace:
            return kDecryptNoSpace;
        case FileOutcome::SelfTestFailed:
            return kDecryptSelfTestFailed;
        case FileOutcome::Cancelled:
            return kDecryptCancelled;
        case FileOutcome::NameTaken:
            return kDecryptNameTaken;
        case FileOutcome::NameUnusable:
            return kDecryptNameUnusable;
    }
    return kDecryptWriteFailed;
}

// The line that ends a batch: "加密：完成 12 个文件，失败 1 个。"; a batch that was
// stopped says so and counts the files that it left undone.
inline std::string BatchSummaryText(bool encrypt, std::size_t done, std::size_t failed,
                                    std::size_t undone) {
    std::string text = encrypt ? "加密：" : "解密：";
    if (undone > 0) text += "操作已取消，";
    text += "完成 " + std::to_string(done) + " 个文件，失败 " + std::to_string(failed) + " 个";
    if (undone > 0) text += "，未处理 " + std::to_string(undone) + " 个";
    return text + "。";
}

}  // namespace lanxiu::status_text
