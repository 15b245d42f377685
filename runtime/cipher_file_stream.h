#pragma once
// One open CipherFile behind a FileNumber: a writer or a reader. The handle table of
// cipher_file.cpp holds these; each kind answers the calls that it serves and refuses
// the others. Internal to the stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "runtime/cipher_file.h"

namespace lanxiu::cipher_file_detail {

class Stream {
public:
    virtual ~Stream() = default;

    CipherFileStatus status = CipherFileStatus::Intact;

    // Writer.
    virtual bool Write(std::span<const std::uint8_t>) { return false; }
    virtual bool Reserve(std::size_t) { return false; }
    virtual bool Fill(std::span<const std::uint8_t>) { return false; }
    // Drops a writer without touching the destination.
    virtual void Abandon() {}

    // Reader: copies up to size bytes of plaintext to out and returns how many.
    virtual std::size_t Read(std::uint8_t*, std::size_t) { return 0; }
    virtual std::uint64_t Remaining() const { return 0; }
    virtual void NoteShortRead() {}
    virtual bool AtEnd() { return false; }

    // Ends the stream: true when a writer's destination holds the complete file, or a
    // reader's stream is intact.
    virtual bool Close() = 0;
};

// nullptr when a writer cannot start (the device is dropped then). A reader starts over
// whatever the device holds; its status then tells whether the records can be read.
std::unique_ptr<Stream> OpenWriter(std::unique_ptr<CipherDevice> device, const Text& password,
                                   int level);
std::unique_ptr<Stream> OpenReader(std::unique_ptr<CipherDevice> device, const Text& password,
                                   int level);

}  // namespace lanxiu::cipher_file_detail
