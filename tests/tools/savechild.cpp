// A child process of the failing-save tests: the real main window, offscreen,
// runs one save from its File menu under a handicap that cannot be undone
// inside the test's own process.
//
//   savechild save PATH [options]    opens PATH, puts the test picture in the
//                                    window and saves over PATH
//   savechild saveas PATH [options]  puts the test picture in the window and
//                                    saves it as PATH
//
// Options:
//   --size WxH             the test picture's size (default 300x300)
//   --file-size-limit N    no file may grow past N bytes (SIGXFSZ ignored,
//                          so a write past it fails with EFBIG)
//   --as-user NAME         run as that user, with its group and no others
//   --named-temporary      the system refuses unnamed temporary files, as
//                          file systems without O_TMPFILE do
//
// Prints one JSON object on standard output: "told", the texts that the
// window showed the user, and "openedPath". Exit codes: 0 the save ran,
// 2 bad arguments, 3 the set-up failed, 4 a handicap this system lacks.

#include "files/pictureloader.h"
#include "picture/commondialog.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#define SAVECHILD_HAS_SECCOMP 1
#endif

namespace {

enum Exit { kRan = 0, kUsage = 2, kSetUpFailed = 3, kUnsupported = 4 };

[[noreturn]] void fail(Exit code, const char *what)
{
    std::fprintf(stderr, "savechild: %s\n", what);
    std::exit(code);
}

// Every pixel differs from its neighbours, and no picture here equals the
// small one the tests leave in the file beforehand.
Picture testPicture(std::int32_t width, std::int32_t height)
{
    return Picture::make(width, height, [&](ColorRef *out) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                *out++ = (x * 5 & 0xFF) | (y * 9 & 0xFF) << 8 | ((x ^ y) & 0xFF) << 16;
    });
}

void becomeUser(const char *name)
{
    const passwd *user = getpwnam(name);
    if (!user)
        fail(kSetUpFailed, "no such user");
    if (setgroups(0, nullptr) != 0 || setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0
        || setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0)
        fail(kSetUpFailed, "cannot switch user");
    // A changed user makes the process undumpable, which would keep the leak
    // checker of sanitized builds from inspecting its own threads.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

void limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        fail(kSetUpFailed, "cannot limit the file size");
}

// Makes every request for an unnamed temporary file fail as on a file system
// that has none, so that temporary files take names in the target's folder.
void refuseUnnamedTemporaries(const QString &folder)
{
#if defined(SAVECHILD_HAS_SECCOMP)
    // O_TMPFILE without O_DIRECTORY, which is its own bit.
    constexpr std::uint32_t kTmpFileBit = O_TMPFILE & ~O_DIRECTORY;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // openat's flags
        BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])), // open's flags
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        fail(kUnsupported, "cannot filter system calls");
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EOPNOTSUPP)
        fail(kSetUpFailed, "unnamed temporary files are still offered");
#else
    (void)folder;
    fail(kUnsupported, "no system call filter on this system");
#endif
}

QAction *menuItem(MainWindow &window, QKeyCombination shortcut)
{
    for (QAction *action : window.findChildren<QAction *>())
        if (action->shortcut() == QKeySequence(shortcut))
            return action;
    fail(kSetUpFailed, "menu item not found");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        fail(kUsage, "usage: savechild save|saveas PATH [options]");
    const bool save = std::strcmp(argv[1], "save") == 0;
    if (!save && std::strcmp(argv[1], "saveas") != 0)
        fail(kUsage, "the command is save or saveas");
    const QString path = QString::fromLocal8Bit(argv[2]);
    int width = 300, height = 300;
    long long fileSizeLimit = -1;
    const char *user = nullptr;
    bool namedTemporary = false;
    for (int i = 3; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
                fail(kUsage, "bad --size");
        } else if (std::strcmp(argv[i], "--file-size-limit") == 0 && hasValue) {
            fileSizeLimit = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--as-user") == 0 && hasValue) {
            user = argv[++i];
        } else if (std::strcmp(argv[i], "--named-temporary") == 0) {
            namedTemporary = true;
        } else {
            fail(kUsage, "unknown option");
        }
    }

    if (user)
        becomeUser(user);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SetPictureAllocationLimit();
    QApplication app(argc, argv);

    MainWindow window;
    window.endProgram = [] {};
    QJsonArray told;
    window.showFileFailure = [&](const QString &text) { told.append(text); };
    // Every dialog is answered with the one path.
    window.CommonDialog1().setPresenter(
        [&](const CommonDialog &, CommonDialog::Kind) -> std::optional<QString> { return path; });
    window.show();
    QApplication::processEvents();

    if (save) {
        menuItem(window, Qt::CTRL | Qt::Key_O)->trigger();
        if (window.OpenedPath() != path)
            fail(kSetUpFailed, "the file to save over did not open");
    }
    window.PictMain().setPicture(testPicture(width, height));

    if (fileSizeLimit >= 0)
        limitFileSize(rlim_t(fileSizeLimit));
    if (namedTemporary)
        refuseUnnamedTemporaries(QFileInfo(path).absolutePath());
    menuItem(window, save ? Qt::CTRL | Qt::Key_S : Qt::CTRL | Qt::Key_E)->trigger();

    const QJsonObject result{{QStringLiteral("told"), told}, {QStringLiteral("openedPath"), window.OpenedPath()}};
    const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return kRan;
}
