// tirval-cli image check: the checks before writing, run on a device file or the JSON form.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/program_folder.h"
#include "image/checks.h"
#include "image/settings_input.h"
#include "model/settings_model.h"

namespace cli {

int imageCheck(const QStringList& argv, const QString& help) {
    Args args(argv, {},
              {QStringLiteral("--remote"), QStringLiteral("--port-open"), QStringLiteral("--yes")});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("image check: укажите один FILE или SETTINGS.json")
                               : args.error(),
                     help);
    SettingsModel model(program_folder::path());
    const QString refusal = settings_input::loadSettingsFile(args.positional()[0], model);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    checks::Context context;
    context.remote = args.flag(QStringLiteral("--remote"));
    context.portOpen = args.flag(QStringLiteral("--port-open"));
    CliEffects effects(args.flag(QStringLiteral("--yes")));
    // The command line answers its questions at once: the checks end before this returns.
    bool pass = false;
    checks::checkBeforeWriting(model, context, effects, [&pass](bool ok) { pass = ok; });
    return pass ? kDone : kFailed;
}

} // namespace cli
