#include "mevtool/manual/Completions.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::vector<std::string> VerbNames(const CommandLine& line) {
    std::vector<std::string> names;
    for (const VerbEntry& verb : line.verbs) names.push_back(verb.name);
    return names;
}

bool TakesFiles(const VerbEntry& verb) {
    for (const ArgumentEntry& argument : verb.arguments) {
        if (argument.takesFile) return true;
    }
    return false;
}

std::string BashVerb(const VerbEntry& verb) {
    std::string values;
    std::vector<std::string> names;
    for (const OptionEntry& option : verb.options) {
        names.insert(names.end(), option.names.begin(), option.names.end());
        if (option.value.empty()) continue;
        std::string pattern;
        for (const std::string& name : option.names) pattern += (pattern.empty() ? "" : "|") + name;
        values += "        " + pattern;
        if (option.takesFile) {
            values += ") _mevtool_files; return ;;\n";
        } else if (!option.words.empty()) {
            values += ") _mevtool_words \"" + Joined(option.words) + "\"; return ;;\n";
        } else {
            // A number or a list: nothing to offer, and no file either.
            values += ") return ;;\n";
        }
    }
    std::string out = "    " + verb.name + ")\n";
    if (!values.empty()) out += "        case $previous in\n" + values + "        esac\n";
    out += "        options=\"" + Joined(names) + "\"\n";
    if (TakesFiles(verb)) out += "        files=1\n";
    return out + "        ;;\n";
}

// Words inside single quotes, for zsh.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// A description inside the brackets of one of zsh's _arguments items.
std::string Bracketed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string ZshVerb(const VerbEntry& verb) {
    std::string out = "    " + verb.name + ")\n        _arguments -s";
    for (const OptionEntry& option : verb.options) {
        std::string action;
        if (!option.value.empty()) {
            action = ":" + option.value + ":";
            if (option.takesFile) {
                action += "_files";
            } else if (!option.words.empty()) {
                action += "(" + Joined(option.words) + ")";
            } else {
                action += " ";
            }
        }
        for (const std::string& name : option.names) {
            out += " \\\n            " + Quoted(name + "[" + Bracketed(option.description) + "]" + action);
        }
    }
    for (const ArgumentEntry& argument : verb.arguments) {
        out += " \\\n            " + Quoted("*:" + argument.name + ":" + (argument.takesFile ? "_files" : " "));
    }
    return out + "\n        ;;\n";
}

}  // namespace

std::string BashCompletion(const CommandLine& line) {
    std::string programOptions;
    for (const OptionEntry& option : line.options) programOptions += " " + Joined(option.names);
    std::string out =
        "# bash completion for mevtool " + line.version +
        "; made by mevtool_manual from the program's own help\n"
        "_mevtool_words() {\n"
        "    mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$current\")\n"
        "}\n"
        "_mevtool_files() {\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    mapfile -t COMPREPLY < <(compgen -f -- \"$current\")\n"
        "}\n"
        "_mevtool() {\n"
        "    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local verbs=\"" + Joined(VerbNames(line)) + "\" options=\"\" files=0\n"
        "    COMPREPLY=()\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        _mevtool_words \"$verbs help" + programOptions + "\"\n"
        "        return\n"
        "    fi\n"
        "    case ${COMP_WORDS[1]} in\n"
        "    help)\n"
        "        [ \"$COMP_CWORD\" -eq 2 ] && _mevtool_words \"$verbs\"\n"
        "        return\n"
        "        ;;\n";
    for (const VerbEntry& verb : line.verbs) out += BashVerb(verb);
    out +=
        "    *)\n"
        "        return\n"
        "        ;;\n"
        "    esac\n"
        "    if [[ $current == -* ]]; then\n"
        "        _mevtool_words \"$options\"\n"
        "    elif [ \"$files\" -eq 1 ]; then\n"
        "        _mevtool_files\n"
        "    fi\n"
        "}\n"
        "complete -F _mevtool mevtool\n";
    return out;
}

std::string ZshCompletion(const CommandLine& line) {
    std::string verbs;
    for (const VerbEntry& verb : line.verbs) {
        verbs += "        " + Quoted(verb.name + ":" + verb.summary) + "\n";
    }
    std::string out =
        "#compdef mevtool\n"
        "# zsh completion for mevtool " + line.version + "; made by mevtool_manual from the program's own help\n"
        "_mevtool() {\n"
        "    local -a verbs\n"
        "    verbs=(\n" + verbs + "        'help:Show the help of mevtool or of one verb'\n"
        "    )\n"
        "    if (( CURRENT == 2 )); then\n"
        "        _describe verb verbs\n"
        "        return\n"
        "    fi\n"
        "    local verb=$words[2]\n"
        "    shift words\n"
        "    (( CURRENT-- ))\n"
        "    case $verb in\n"
        "    help)\n"
        "        (( CURRENT == 2 )) && _describe verb verbs\n"
        "        ;;\n";
    for (const VerbEntry& verb : line.verbs) out += ZshVerb(verb);
    return out + "    esac\n}\n_mevtool \"$@\"\n";
}
