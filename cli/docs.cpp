// kx help TOPIC, and the man page and completions made from the option
// table at build time.
#include <sstream>

#include "cli/kx.h"

namespace kx::cli {

namespace {

// A help text under the name a user types. Both members point at string literals, so the table
// needs no clean-up and its pointers hold for the whole run.
struct Topic {
    const char* name;
    const char* text;
};

// The order here is the order of HelpTopics and of the man page's TOPICS section. Each text must
// end with a line break, because ManPage puts .fi straight after it and roff knows a request only
// at the start of a line. ManPage also looks up "exit-codes" by name, so renaming that entry would
// empty its EXIT STATUS section.
const Topic kTopics[] = {
    {"formulas",
     "Formulas are the suite's formula language, the one the report, export and search\n"
     "selections use. A record selection picks records:\n"
     "  ALL                          every record (replace, delete; elsewhere leave --where out)\n"
     "  STATE IS NY                  a field compared with a value\n"
     "  STATE = \"CA\"                 the same with a quoted text\n"
     "  AMOUNT > 0                   numbers compare as numbers\n"
     "  BIRTHDATE BEFORE 01-01-1950  dates compare as dates (see kx help dates)\n"
     "Field names are the database's (kx info DB lists them). A report formula (kx query\n"
     "--eval) computes a value per record, e.g. AMOUNT * 2 or RJUST(NAME, 10).\n"
     "A formula with an error gives the compiler's message on stderr and exit code 2.\n"},
    {"dates",
     "Date fields hold MM/DD/YY. A two-digit year is read through a window of 100 years\n"
     "beginning in 1940 (KESTRIX_CENTURY sets another first year): 40-99 are 1940-1999,\n"
     "00-39 are 2000-2039. A date with a four-digit year (01-01-1950) is that year.\n"
     "TODAY and the other clock words follow KESTRIX_TODAY=MM-DD-YYYY, or kx query --today.\n"
     "The CSV form writes dates as YYYY-MM-DD and reads YYYY-MM-DD, YYYY/MM/DD,\n"
     "MM/DD/YYYY and MM/DD/YY.\n"},
    {"csv",
     "kx export --format csv writes RFC 4180: commas, CR LF line ends, a value quoted when it\n"
     "holds a comma, a quote, CR or LF or begins or ends with a blank; the first line names\n"
     "the fields. Text is UTF-8 (the databases hold code page 437), padding blanks dropped,\n"
     "numbers as stored, dates YYYY-MM-DD. --bom begins the file with the byte order mark.\n"
     "kx import --format csv reads any line ends and quoted line breaks; when at least half of\n"
     "the first line names fields, it is a header and columns go to the fields they name.\n"
     "What cannot be stored as it stood (a value cut, a character the character set lacks, a\n"
     "number or date that does not read) is counted on stderr and written with its line\n"
     "number to NAME.BAD beside the database; the exit code is then 3.\n"},
    {"exit-codes",
     "0  done\n"
     "1  nothing matched or changed (no record selected, nothing to undo, check findings)\n"
     "2  bad usage or bad input (an unknown option, a formula or file with an error)\n"
     "3  done, with rejects: what could not be stored is listed in NAME.BAD (replace: records\n"
     "   left as they were because field 1 would begin with the end-of-data mark)\n"
     "4  a file or lock problem (missing, unreadable, disk full, in use by another program)\n"
     "A closed pipe (kx export ... | head) ends kx quietly.\n"},
};

// Escapes plain text for roff: a backslash becomes \e and a hyphen \-. A dot or single quote that
// opens a line gets \& before it, or roff would take the line as a request and drop it from the
// page. For example ".a-b" becomes "\&.a\-b".
std::string Roff(const std::string& s) {
    std::string out;
    // Starts true because the text may be put at the start of an output line. In the middle of a
    // line the extra \& prints nothing.
    bool lineStart = true;
    for (char c : s) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
            out += c;
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// CLI11 returns the subcommands parsed from the command line when it is given no filter. The
// filter that accepts everything makes it return the defined ones instead, which is what the
// generated texts need.
std::vector<const CLI::App*> Commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

// The named options of a command, those that take a value as well as plain switches; positional
// arguments are left out.
std::vector<const CLI::Option*> Flags(const CLI::App& c) {
    return c.get_options([](const CLI::Option* o) { return !o->get_positional(); });
}

// Joins a command's option names with blanks, for each option the long names before the short
// ones. Each name is added with a blank in front, so the first character is cut off at the end;
// the test for an empty string is needed because substr(1) would throw on it.
std::string Words(const CLI::App& c) {
    std::string w;
    for (const CLI::Option* o : Flags(c)) {
        for (const std::string& n : o->get_lnames()) w += " --" + n;
        for (const std::string& n : o->get_snames()) w += " -" + n;
    }
    return w.empty() ? w : w.substr(1);
}

}  // namespace

std::vector<std::string> HelpTopics() {
    std::vector<std::string> out;
    for (const Topic& t : kTopics) out.push_back(t.name);
    return out;
}

// The name must match exactly, case included. An unknown topic gives an empty string, which the
// caller has to tell from a text.
std::string HelpTopic(const std::string& topic) {
    for (const Topic& t : kTopics)
        if (topic == t.name) return t.text;
    return "";
}

// Builds the page from the option table and kTopics. The first four characters of the program's
// description are cut off for the NAME line, so a description shorter than that makes substr
// throw.
std::string ManPage(const CLI::App& app) {
    std::ostringstream m;
    m << ".TH KX 1 \"\" \"Kestrix utilities\" \"User Commands\"\n.SH NAME\nkx \\- "
      << Roff(app.get_description().substr(4)) << "\n.SH SYNOPSIS\n.B kx\n.I COMMAND\n[options]\n"
      << ".SH DESCRIPTION\nEach command does one job of the utilities with the engine their menus use, "
         "so that it gives the same bytes.\nData goes to stdout alone, messages to stderr; "
         "\\fB\\-\\fR stands for stdin or stdout.\n.SH COMMANDS\n";
    for (const CLI::App* c : Commands(app)) {
        m << ".SS \"kx " << c->get_name();
        // Positional arguments go into the heading, with brackets around the optional ones: a
        // required DB and an optional OUT give "DB [OUT]".
        for (const CLI::Option* o : c->get_options([](const CLI::Option* x) { return x->get_positional(); }))
            m << (o->get_required() ? " " : " [") << o->get_name() << (o->get_required() ? "" : "]");
        m << "\"\n" << Roff(c->get_description()) << ".\n";
        for (const CLI::Option* o : Flags(*c)) {
            // CLI11 gives --help to the commands by itself, so it is not listed again under each
            // one.
            if (o->get_name() == "--help") continue;
            // get_name(false, true) gives all the names of the option, where the plain get_name()
            // above gives one. A minimum of expected values above 0 tells an option with a value
            // from a switch.
            m << ".TP\n.B " << Roff(o->get_name(false, true)) << (o->get_expected_min() > 0 ? " \\fIVALUE\\fR" : "")
              << "\n" << Roff(o->get_description()) << "\n";
        }
        const std::string footer = c->get_footer();
        // The footer is set between .nf and .fi so that roff keeps its line breaks instead of
        // filling the lines into a paragraph.
        if (!footer.empty()) m << ".PP\n.nf\n" << Roff(footer) << "\n.fi\n";
    }
    m << ".SH TOPICS\n";
    for (const Topic& t : kTopics) m << ".SS " << t.name << "\n.nf\n" << Roff(t.text) << ".fi\n";
    m << ".SH EXIT STATUS\n.nf\n" << Roff(HelpTopic("exit-codes")) << ".fi\n";
    return m.str();
}

// The script offers command names for the first word after kx. Later words look up the option list
// of that command: a word that begins with "-" completes from the list, another one as a file
// name, and an unknown command offers nothing.
std::string BashCompletion(const CLI::App& app) {
    std::ostringstream s;
    std::string names;
    for (const CLI::App* c : Commands(app)) names += (names.empty() ? "" : " ") + c->get_name();
    s << "# bash completion for kx (generated from its option table)\n_kx() {\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} cmd=${COMP_WORDS[1]}\n"
         "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
         "        COMPREPLY=($(compgen -W \"" << names << " --help --version\" -- \"$cur\"))\n        return\n    fi\n"
         "    case $cmd in\n";
    for (const CLI::App* c : Commands(app))
        s << "        " << c->get_name() << ") local words=\"" << Words(*c) << "\" ;;\n";
    s << "        *) return ;;\n    esac\n"
         "    case $cur in\n"
         "        -*) COMPREPLY=($(compgen -W \"$words\" -- \"$cur\")) ;;\n"
         "        *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n    esac\n}\ncomplete -F _kx kx\n";
    return s.str();
}

// text in single quotes for zsh (a quote as '\'') or fish (a quote as \',
// a backslash as \\).
static std::string SingleQuoted(const std::string& text, bool fish) {
    std::string q = "'";
    for (char ch : text) {
        // The text it's becomes 'it'\''s' for zsh, which must close the quotes to write a quote,
        // and 'it\'s' for fish. zsh takes a backslash inside single quotes literally, so doubling
        // is for fish alone.
        if (ch == '\'') q += fish ? "\\'" : "'\\''";
        else if (ch == '\\' && fish) q += "\\\\";
        else q += ch;
    }
    return q + "'";
}

std::string ZshCompletion(const CLI::App& app) {
    std::ostringstream s;
    s << "#compdef kx\n# zsh completion for kx (generated from its option table)\n_kx() {\n"
         "    local -a commands\n    commands=(\n";
    // _describe splits name from description at the first colon, and no
    // command name holds one.
    for (const CLI::App* c : Commands(app))
        s << "        " << SingleQuoted(c->get_name() + ":" + c->get_description(), false) << "\n";
    s << "    )\n    if (( CURRENT == 2 )); then\n        _describe command commands\n        return\n    fi\n"
         "    case $words[2] in\n";
    // The -- ends compadd's own options; without it the words, which begin with dashes, would be
    // read as options of compadd.
    for (const CLI::App* c : Commands(app)) s << "        " << c->get_name() << ") compadd -- " << Words(*c) << " ;;\n";
    s << "    esac\n    _files\n}\n_kx \"$@\"\n";
    return s.str();
}

// Writes one complete line per command, offered until a subcommand has been typed, and one per
// long option name, offered after its command. Short names are left out. The -r tells fish that
// the option needs a value.
std::string FishCompletion(const CLI::App& app) {
    std::ostringstream s;
    s << "# fish completion for kx (generated from its option table)\n";
    for (const CLI::App* c : Commands(app)) {
        s << "complete -c kx -n __fish_use_subcommand -a " << c->get_name() << " -d "
          << SingleQuoted(c->get_description(), true) << "\n";
        for (const CLI::Option* o : Flags(*c))
            for (const std::string& n : o->get_lnames())
                s << "complete -c kx -n '__fish_seen_subcommand_from " << c->get_name() << "' -l " << n
                  << (o->get_expected_min() > 0 ? " -r" : "") << " -d " << SingleQuoted(o->get_description(), true)
                  << "\n";
    }
    return s.str();
}

}  // namespace kx::cli
