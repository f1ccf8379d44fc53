// The browser's side of the native messaging host: any bytes on its standard
// input (length prefixes of any size, frames cut short, invalid UTF-8, JSON
// nested without end) are answered or skipped, never crash it or make it
// hand the window an unchecked item.
#include "capture/NativeHost.h"
#include "sys/Json.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int in = ::memfd_create("native-input", MFD_CLOEXEC);
    if (in < 0 || out < 0)
        return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(in, data + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::lseek(in, 0, SEEK_SET);
    int delivered = 0;
    NativeHost host([&](const JsonNode &item, QString *error) {
        // What reaches the window has passed the checks: an object with a link.
        if (!item.isObject() || item.valueText(QStringLiteral("url")).isEmpty())
            __builtin_trap();
        // Taken and refused in turn, so both replies are written.
        if (++delivered % 2 == 0) {
            *error = QStringLiteral("refused");
            return false;
        }
        return true;
    });
    host.run(in, out);
    ::close(in);
    return 0;
}
