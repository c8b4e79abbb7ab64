// astrovane-gallery: the program's windows drawn offscreen with sample values, to look at them without a
// device and to check that their texts fit. See Usage() below.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QFile>

#include "core/ProgramState.h"
#include "core/Startup.h"
#include "forms/AstrovaneControlStyle.h"
#include "forms/Form.h"
#include "forms/FormHostWindow.h"
#include "tests/gallery/FitAllowList.h"
#include "tests/gallery/FitCheck.h"
#include "tests/gallery/GalleryRegistry.h"

// RunSelf hands this to the child process, so a check at one DPI sees the same environment as the
// run that started it.
extern char** environ;

namespace astrovane::gallery {
namespace {

// Kept apart from 1, which stands for a cut text or a run that failed.
constexpr int kUsageError = 2;

// The list is a static inside a function, so it is built at the first call. Registrations run
// while the statics of other files are initialised, in no fixed order between files, and find it
// ready whichever comes first.
std::vector<GalleryWindow>& Registry() {
  static std::vector<GalleryWindow> windows;
  return windows;
}

const char* Usage() {
  return "usage: astrovane-gallery [--dpi=N] OUTDIR [NAME...]\n"
         "       astrovane-gallery --check-fit [--dpi=N] [NAME...]\n"
         "       astrovane-gallery --list | --help\n"
         "\n"
         "Draws every registered window (or the named ones) offscreen in English and Chinese.\n"
         "  OUTDIR               writes OUTDIR/<name>.en.png and OUTDIR/<name>.zh.png\n"
         "  --check-fit          lists every text that its control cannot show whole (user-editable boxes at\n"
         "                       a long plausible value) and every caption that runs into the control\n"
         "                       after it, at 96, 120, 144 and 192 DPI (or at the --dpi given); exit 1\n"
         "                       when one is not on the allow-list\n"
         "  --dpi=N              draws at N DPI (144 is a scale of 1.5); without it, at the scale the\n"
         "                       environment gives (QT_SCALE_FACTOR)\n"
         "  --fallback-fonts=F   the font families behind \"Segoe UI\", comma-separated (Latin first),\n"
         "                       to compare fonts\n"
         "  --list               the window names\n"
         "  --help               this text\n"
         "Nothing is written when an option or a name is not known (exit 2).\n";
}

// The result of Parse. An error text that is not empty makes the other fields unusable, so main
// looks at it first.
struct Options {
  bool help = false;
  bool list = false;
  bool checkFit = false;
  int dpi = 0;  // 0: as the environment gives
  QStringList fallbackFonts;
  std::vector<std::string> positional;
  std::vector<std::string> passOn;  // what a check at one DPI hands to its own run
  std::string error;
};

// Reads the arguments from left to right and stops at the first error. A repeated --dpi replaces
// the earlier one, while repeated --fallback-fonts add to the list.
Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--check-fit") {
      options.checkFit = true;
    } else if (arg.rfind("--dpi=", 0) == 0) {
      // 6 is the length of "--dpi=". An empty value, "1.5" or "144x" fails in toInt, and 47 or 481
      // fails the range test.
      const std::string value = arg.substr(6);
      bool ok = false;
      const int dpi = QString::fromStdString(value).toInt(&ok);
      if (!ok || dpi < 48 || dpi > 480) {
        options.error = "--dpi takes a whole number from 48 to 480, not \"" + value + "\"";
      } else {
        options.dpi = dpi;
      }
    } else if (arg.rfind("--fallback-fonts=", 0) == 0) {
      // 17 is the length of "--fallback-fonts=". Empty parts are dropped, so "A,, B" gives the two
      // families "A" and "B".
      for (const QString& family : QString::fromStdString(arg.substr(17)).split(QLatin1Char(','))) {
        if (!family.trimmed().isEmpty()) options.fallbackFonts << family.trimmed();
      }
      if (options.fallbackFonts.isEmpty()) options.error = "--fallback-fonts names no family";
      // Passed on as it was typed, so the child parses it again. --dpi is not passed on: the list
      // is used only when no DPI was given, and main adds one itself.
      options.passOn.push_back(arg);
    } else if (!arg.empty() && arg[0] == '-') {
      // A lone "-" ends here too, and so does any folder or window name that starts with a dash.
      options.error = "unknown option \"" + arg + "\"";
    } else {
      options.positional.push_back(arg);
      options.passOn.push_back(arg);
    }
    if (!options.error.empty()) break;
  }
  return options;
}

// Handling one event can post others, such as a layout that leads to a repaint, so several rounds
// are made. The fixed number keeps a window with running timers from holding the gallery here
// forever.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Makes the window of a language with the shared state at its start values, and shows it.
std::unique_ptr<QWidget> Show(const GalleryWindow& window, int language) {
  // The reset comes before the factory, because the factory fills the shared state with its sample
  // values and a later reset would wipe them.
  ResetSharedState();
  Fundamentals::LanguageIndex = language;
  std::unique_ptr<QWidget> widget = window.make(language);
  if (!widget) {
    std::fprintf(stderr, "%s: the factory made no window\n", window.name.c_str());
    return nullptr;
  }
  // A form is shown through its host window, which has to be made before HostWindow() is used.
  // Other widgets are windows of their own.
  if (auto* form = dynamic_cast<forms::Form*>(widget.get())) {
    form->EnsureHostWindow();
    form->HostWindow()->show();
    form->HostWindow()->activateWindow();  // so the focused control shows its focus
  } else {
    widget->show();
  }
  Settle();
  return widget;
}

// The posted events are worked off while the widget still exists; the caller destroys it only
// after this returns.
void Hide(QWidget& widget) {
  if (auto* form = dynamic_cast<forms::Form*>(&widget)) form->Close();
  widget.hide();
  Settle();
}

const char* LanguageTag(int language) { return language == 1 ? "zh" : "en"; }

// Returns false when the factory made nothing or the file could not be saved. For example,
// FormsSample in language 1 goes to FormsSample.zh.png.
bool Render(const GalleryWindow& window, int language, const QDir& out) {
  std::unique_ptr<QWidget> widget = Show(window, language);
  if (!widget) return false;
  // grab draws the widget itself, not its host window, in device pixels: at a scale of 1.5 a
  // widget of 900 by 660 gives an image of 1350 by 990.
  const QImage image = widget->grab().toImage();
  const QString path = out.filePath(QString::fromStdString(window.name) + "." + LanguageTag(language) + ".png");
  const bool saved = image.save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  Hide(*widget);
  return saved;
}

// Returns the first entry that matches, or null. A null language or a DPI of 0 in an entry matches
// any. The text itself is not compared, so an entry covers whatever its control shows.
const AllowedCut* FindAllowed(const std::string& window, int language, int dpi, const CutText& cut) {
  for (const AllowedCut& allowed : AllowedCuts()) {
    if (window != allowed.window || cut.control != QString::fromUtf8(allowed.control)) continue;
    if (allowed.language != nullptr && std::string(allowed.language) != LanguageTag(language)) continue;
    if (allowed.dpi != 0 && allowed.dpi != dpi) continue;
    return &allowed;
  }
  return nullptr;
}

// Checks the windows at the DPI this process draws at; true when every cut text is allowed.
bool CheckFit(const std::vector<const GalleryWindow*>& windows, int dpi) {
  int cuts = 0;
  int allowedCuts = 0;
  int shortened = 0;
  for (const GalleryWindow* window : windows) {
    for (int language : {0, 1}) {
      std::unique_ptr<QWidget> widget = Show(*window, language);
      // A window that cannot be made ends the check as failed at once, without the summary line.
      if (!widget) return false;
      for (const CutText& cut : FindCutTexts(*widget)) {
        // These are listed but left out of the result, so the allow-list is not asked about them.
        if (cut.shortened) {
          std::printf("shortened by design: %d dpi  %s  %s  %s  \"%s\"  needs %.1f, has %.1f\n", dpi,
                      window->name.c_str(), LanguageTag(language), qPrintable(cut.control), qPrintable(cut.text),
                      cut.needed, cut.available);
          ++shortened;
          continue;
        }
        const AllowedCut* allowed = FindAllowed(window->name, language, dpi, cut);
        std::printf("%s%d dpi  %s  %s  %s  \"%s\"  needs %.1f, has %.1f\n", allowed ? "allowed: " : "", dpi,
                    window->name.c_str(), LanguageTag(language), qPrintable(cut.control), qPrintable(cut.text),
                    cut.needed, cut.available);
        // The conditional picks the counter itself, not a copy, so the chosen one is raised. Only
        // cuts decides the result.
        ++(allowed ? allowedCuts : cuts);
      }
      Hide(*widget);
    }
  }
  std::printf("fit check at %d DPI: %d text(s) cut, %d more on the allow-list, %d user text(s) shortened by design\n",
              dpi, cuts, allowedCuts, shortened);
  std::fflush(stdout);
  return cuts == 0;
}

// Runs this program again with the arguments; its exit code, or 1 when it could not run.
int RunSelf(const std::vector<std::string>& args) {
  // posix_spawn wants writable, null-terminated strings, so the arguments are copied. argv points
  // into the copies, which must not change or go away before the call.
  std::vector<char*> argv;
  // On Linux this link leads to the running program, whatever name or folder it was started from.
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // Text still in this process's buffer would otherwise appear after the child's lines, as both
  // write to the same output.
  std::fflush(stdout);
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("astrovane-gallery: cannot run itself");
    return 1;
  }
  int status = 0;
  // A signal can interrupt the wait while the child is still running; only that case is tried
  // again.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  // A child ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A scale of its own for this process: Qt reads it when the application starts.
void UseDpi(int dpi) {
  // 96 DPI is a scale of 1, so 120 gives 1.25 and 144 gives 1.5. This has to run before the
  // application is created.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(dpi / 96.0, 'g', 6));
  // A factor per screen would be combined with the one set above, and the other variable can
  // switch scaling off. Both are removed so that the scale above alone decides.
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
}

// Needs the running application, as there is no screen before it. Without a screen the scale
// counts as 1, which is 96 DPI.
int CurrentDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return forms::Form::DpiForScaling(screen ? screen->devicePixelRatio() : 1.0);
}

}  // namespace

// Returns true just so that a static constant can be initialised with the call. Names are not
// compared: two windows of one name would write the same files.
bool RegisterWindow(std::string name, WindowFactory make) {
  Registry().push_back(GalleryWindow{std::move(name), std::move(make)});
  return true;
}

const std::vector<GalleryWindow>& Windows() { return Registry(); }

}  // namespace astrovane::gallery

// Everything that can be refused is checked before Qt starts or a file is written. Then the
// environment is prepared, and only after that is the application created, as it reads those
// variables at its start.
int main(int argc, char** argv) {
  using namespace astrovane;
  using gallery::GalleryWindow;
  const gallery::Options options = gallery::Parse(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "astrovane-gallery: %s\n%s", options.error.c_str(), gallery::Usage());
    return gallery::kUsageError;
  }
  if (options.help) {
    std::fputs(gallery::Usage(), stdout);
    return 0;
  }
  if (options.list) {
    for (const GalleryWindow& window : gallery::Windows()) std::printf("%s\n", window.name.c_str());
    return 0;
  }

  std::vector<std::string> names(options.positional.begin(), options.positional.end());
  std::string outDir;
  // When drawing, the first positional argument is the folder and the rest are names: "out
  // FormsSample" draws one window into out. A check has no folder, so there each of them is a
  // name.
  if (!options.checkFit) {
    if (names.empty()) {
      std::fprintf(stderr, "astrovane-gallery: no output folder\n%s", gallery::Usage());
      return gallery::kUsageError;
    }
    outDir = names.front();
    names.erase(names.begin());
  }
  std::set<std::string> known;
  for (const GalleryWindow& window : gallery::Windows()) known.insert(window.name);
  for (const std::string& name : names) {
    if (!known.count(name)) {
      std::fprintf(stderr, "astrovane-gallery: no window is called \"%s\" (--list names them)\n", name.c_str());
      return gallery::kUsageError;
    }
  }
  // The windows come in registration order, and a name given twice is drawn once. No names means
  // all windows. The pointers lead into the registry, so nothing may register a window from here
  // on.
  const std::set<std::string> wanted(names.begin(), names.end());
  std::vector<const GalleryWindow*> windows;
  for (const GalleryWindow& window : gallery::Windows()) {
    if (wanted.empty() || wanted.count(window.name)) windows.push_back(&window);
  }

  // A check without a DPI checks at 96, 120, 144 and 192, each in a run of its own (Qt's scale is per process).
  if (options.checkFit && options.dpi == 0) {
    int result = 0;
    for (const char* dpi : {"--dpi=96", "--dpi=120", "--dpi=144", "--dpi=192"}) {
      std::vector<std::string> args{"--check-fit", dpi};
      args.insert(args.end(), options.passOn.begin(), options.passOn.end());
      const int code = gallery::RunSelf(args);
      // All four runs take place even when one fails. A 1 is kept once it is seen; otherwise the
      // last code other than 0 wins, so 0, 1, 0, 2 gives 1 and 0, 3, 0, 0 gives 3.
      if (code != 0 && result != 1) result = code;
    }
    return result;
  }

  // The sample windows read and write settings (the dome's part names); they go to a folder of this
  // run, never to the user's own.
  QTemporaryDir dataHome;
  if (!dataHome.isValid()) {
    std::fprintf(stderr, "astrovane-gallery: cannot make a temporary folder for the settings\n");
    return 1;
  }
  qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

  if (options.dpi != 0) gallery::UseDpi(options.dpi);
  if (!options.fallbackFonts.isEmpty()) forms::AstrovaneControlStyle::SetFallbackFontFamilies(options.fallbackFonts);
  // A value such as "offscreen" with options behind it is kept. Any other platform is replaced, so
  // no window opens on the user's desktop.
  if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen"))) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  forms::Form::EnsureApplicationInitialized();
  const int dpi = gallery::CurrentDpi();
  // Makes sure that the requested scale took effect. The DPI is printed with each cut text and
  // selects the allow-list entries, so a different one would give misleading results.
  if (options.dpi != 0 && dpi != options.dpi) {
    std::fprintf(stderr, "astrovane-gallery: the screen draws at %d DPI, not at %d\n", dpi, options.dpi);
    return 1;
  }
  Fundamentals::ColorScheme = true;  // as after start-up

  bool ok = true;
  if (options.checkFit) {
    ok = gallery::CheckFit(windows, dpi);
  } else {
    const QDir out(QString::fromLocal8Bit(outDir.c_str()));
    // Makes the folder itself with any parents it needs, and also succeeds when it is already
    // there.
    if (!out.mkpath(QStringLiteral("."))) {
      std::fprintf(stderr, "astrovane-gallery: cannot make %s\n", outDir.c_str());
      return 1;
    }
    for (const GalleryWindow* window : windows) {
      // The &= calls Render even when ok is already false, so one failed picture does not stop the
      // others but still makes the exit code 1.
      for (int language : {0, 1}) ok &= gallery::Render(*window, language, out);
    }
  }
  // Some sample windows run the relays and links they show; end that work before the statics go.
  return Fundamentals::FinishProgram(ok ? 0 : 1);
}
