#pragma once
// What one step of encrypting or decrypting a file came to: the container's streamed
// forms and the file flow give it, the file page turns it into its status text and
// lanxiu-file into its text and exit status.

namespace lanxiu {

enum class FileOutcome {
    Done,
    InputMissing,      // encrypt: no file at the input path
    InputUnreadable,   // encrypt: the input is no regular file, or a read failed
    OutputIsInput,     // the output path names the input file
    OutputFailed,      // the container or the restored file could not be written
    OpenFailed,        // decrypt: the container cannot be opened
    NotContainer,
    WrongPassword,
    Tampered,
    ForeignInnerKeys,  // every check passed, but the inner keys are not this build's
    OutOfMemory,
    NoSpace,           // decrypt: the restored file cannot fit where it must be written
    SelfTestFailed,    // the cryptographic library gave a wrong known answer
    Cancelled,         // the user stopped the work; nothing was written or replaced
    NameTaken,         // a batch: the output's name is taken, and the batch keeps what has it
    NameUnusable,      // a path that the system's file functions cannot take as it is
};

}  // namespace lanxiu
