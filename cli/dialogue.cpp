/*
 * Holds the wording of the console dialogue and reads the typed replies. Texts go to standard
 * output, with \a ringing the terminal's bell on warnings and refusals. The functions keep no
 * state and only print or read: what follows from a reply or a message is up to the caller. Most
 * end with a flush, so that the text is visible before the program waits or ends.
 */
#include "dialogue.h"

#include <cstdio>

static constexpr char RULE[] = "-------------------------------------------------\n";

// The title must bring its own line end, as PROGRAM_TITLE does. Nothing is flushed here, so the
// banner may stay buffered until a later message.
void printBanner(const char* title)
{
    std::printf("%s", RULE);
    std::printf("%s", title);
    std::printf("Draws a black-and-white BMP as tracks of a Protel Autotrax PCB file.\n");
    std::printf("Free software, provided as is, without any warranty.\n");
    std::printf("%s", RULE);
}

// Both separators count on every platform: "C:\tools\quillet.exe" gives "quillet.exe", while a
// null path or one ending in a separator gives "quillet".
std::string programNameOf(const char* invocationPath)
{
    std::string path = invocationPath ? invocationPath : "";
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "quillet" : name;
}

void printUsage(const std::string& programName)
{
    std::printf("\nUSAGE:%s <Bmp> <PCB> [XRes] [YRes] [Attr] [Layer] [Ratio]", programName.c_str());
    std::printf("\n\n<Bmp>\tBitmap(Black&White) file name to be converted");
    std::printf("\n<PCB>\tTrax PCB file name to be converted to");
    std::printf("\n[XRes]\tX (Horizontal) resolution(Default=1000)");
    std::printf("\n[YRes]\tY (Veritical) resolution(Default=1000)");
    std::printf("\n[Attr]\t0(D)-Normal\t1-XMirror\t2-YMirror\t4-Negative");
    std::printf("\n[Layer]\tProtel-PCB layer number[1-13]");
    std::printf("\n[Ratio]\tProtel-PCB Skew Ratio [-1, 1]");
    // The last line is unfinished, and a line-buffered terminal would hold it back without this.
    std::fflush(stdout);
}

// An empty line and the end of input both give true with an empty reply, so the caller cannot tell
// them apart.
bool askReply(const char* prompt, std::string& reply)
{
    std::printf("%s", prompt);
    std::fflush(stdout);
    reply.clear();
    // One byte of room beyond the limit for the CR of a CR LF line end.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
        // Tested before the byte is added, so the reply can grow to 4097 bytes: 4096 and a CR pass
        // once the CR is dropped, 4097 others fail at the final test. On a false return here the
        // rest of the line is still unread in standard input.
        if (reply.size() > REPLY_MAX_BYTES) return false;
        reply += static_cast<char>(c);
    }
    if (!reply.empty() && reply.back() == '\r') reply.pop_back();
    return reply.size() <= REPLY_MAX_BYTES;
}

void printReplyTooLong(char axis)
{
    std::printf("\a%c resolution cannot be used: the reply is longer than %zu bytes!\n", axis,
                REPLY_MAX_BYTES);
    std::fflush(stdout);
}

// Any outcome but TooManyDecimals is described as too large, so call this only for a refused
// reply. By that message 1000.123456 counts as 1000123456, which fits 32 bits, and 5000.123456 as
// 5000123456, which does not.
void printResolutionRefusal(char axis, const std::string& reply, ScalingOutcome outcome)
{
    const char* why = outcome == ScalingOutcome::TooManyDecimals
                          ? "it has more than 6 decimals"
                          : "it is too large (without its decimal point it must fit 32 bits)";
    std::printf("\a%c resolution '%s' cannot be used: %s!\n", axis, reply.c_str(), why);
    std::fflush(stdout);
}

void printSkewRatioWarning(double rejected)
{
    std::printf("\n\aPCB Skew Ratio is out of range(%8.5g), ignored!!!\n", rejected);
}

// Only asks; waiting for the key is left to the caller.
void printOverwriteQuestion(const char* pcbName)
{
    std::printf("\a\nFile '%s' already exists!\n", pcbName);
    std::printf("Press Ctrl-C to break, any other key to overwrite...\n");
    std::fflush(stdout);
}

void printOpenError(const char* bitmapName)
{
    std::printf("\aOpen %s error!\n", bitmapName);
    std::fflush(stdout);
}

void printSameFileError(const char* pcbName)
{
    std::printf("\aPCB file '%s' is the bitmap itself!\n", pcbName);
    std::fflush(stdout);
}

void printChangedError(const char* pcbName)
{
    std::printf("\aPCB file '%s' changed while it was being asked about; nothing written!\n", pcbName);
    std::fflush(stdout);
}

void printCreateError(const char* pcbName)
{
    std::printf("\aCreating %s error!\n", pcbName);
    std::fflush(stdout);
}

void printResultMessage(ConvertResult result, const char* bitmapName, const char* pcbName)
{
    switch (result) {
    case CONV_OK: std::printf("File was converted successfully!\n"); break;
    case CONV_BAD_BMP: std::printf("\aBMP file is bad or not bmp!\n"); break;
    case CONV_NOT_MONO: std::printf("\aBMP file must be Black_White type!\n"); break;
    case CONV_COMPRESSED: std::printf("\aCannot display compressed BMP!"); break;
    case CONV_TOO_WIDE: std::printf("\aWIDTH of BMP file '%s' is too large!\n", bitmapName); break;
    case CONV_NO_MEMORY: std::printf("\aNo enough memory for this conversion!\n"); break;
    case CONV_BAD_STYLE: std::printf("\aSpecified Style not supported!\n"); break;
    case CONV_WRITE_ERROR: std::printf("\aWriting %s error!\n", pcbName); break;
    case CONV_TOO_TALL: std::printf("\aHEIGHT of BMP file '%s' is too large!\n", bitmapName); break;
    // Silent for codes without a message, CONV_DISC_TOO_WIDE among them.
    default: break;
    }
    // The message for a compressed BMP has no line end, so it depends on this flush to show at
    // once.
    std::fflush(stdout);
}
