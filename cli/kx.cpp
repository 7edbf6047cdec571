// kx COMMAND ...: the option table and the start.
#include "cli/kx.h"

#include <cstdio>
#include <iostream>

#include "platform/errors.h"

#ifndef KX_VERSION
// Used only when the build defines no KX_VERSION of its own; --version then prints "kx 0". A value
// from the build must be a quoted string, because it is appended to a std::string below.
#define KX_VERSION "0"
#endif

namespace kx::cli {

namespace {

// Help text only. The forms that are accepted stand in the names list of Format, so a new form has
// to be added in both places.
const char kFormats[] = "csv, mailmerge, mailmerge-special, wordperfect, dif, fixed, sdf";

// Adds one subcommand and puts its examples in the footer, which CLI11 prints at the end of that
// subcommand's --help. The app owns the returned object, so the pointer is good for as long as the
// app is and must not be deleted.
CLI::App* Command(CLI::App& app, const char* name, const char* what, const char* examples) {
    CLI::App* c = app.add_subcommand(name, what);
    c->footer(std::string("Examples:\n") + examples);
    return c;
}

// DB is a positional, and CLI11 fills positionals in the order they were added. This call
// therefore comes before a subcommand's other positionals: in "kx clone CUST NYCUST", CUST goes to
// a.database and NYCUST to a.second.
void Database(CLI::App* c, Args& a) {
    c->add_option("DB", a.database, "the database: its base name, or one of its three file names")->required();
}

void Format(CLI::App* c, Args& a, bool sqlite) {
    // The spellings must match exactly, case included, since IsMember gets no filter; a.format
    // then holds one of these strings. IsMember keeps its own copy, so the vector may end with
    // this function.
    std::vector<std::string> names = {"csv", "mailmerge", "mailmerge-special", "wordperfect", "dif", "fixed", "sdf"};
    if (sqlite) names.push_back("sqlite");
    c->add_option("--format", a.format, std::string("the form: ") + kFormats + (sqlite ? ", sqlite" : ""))
        ->required()
        ->check(CLI::IsMember(names));
}

void Json(CLI::App* c, Args& a) {
    c->add_flag("--json", a.json, "a one-object summary on stdout (counts, files written, time)");
}

// For jobs where leaving out --where is harmless and means every record. Both texts are stored as
// typed: "1-3,5" reaches the job as one string, not as a list of fields.
void Selection(CLI::App* c, Args& a) {
    c->add_option("--fields", a.fields, "fields by name or number, in order: NAME,CITY or 1-3,5 (default: all); NAME:LEN a new length "
                   "(fixed, sdf, csv, clone)");
    c->add_option("--where", a.where, "a record selection formula (default: every record)");
    c->add_flag("--flip", a.flip, "write Last~First as First Last");
}

// The options every search job has.
void Search(CLI::App* c, Args& a) {
    c->add_flag("--dry-run", a.dryRun, "write the list the run would write and change nothing");
    c->add_option("--list", a.list, "the list file (default: the menus' name beside the database)");
    Json(c, a);
}

}  // namespace

// Binds each option to a field of a by reference, so a must outlive the parse; a field whose
// option is not given keeps its default from Args. Subcommands share fields, which works because
// one run takes exactly one subcommand: a.second is NEWDB for clone and --between for dupes, and
// a.by holds sort levels or compared fields. Values are checked here only where a check or
// required call says so; limits such as "up to 10" are just help text at this point.
void BuildApp(CLI::App& app, Args& a) {
    app.description("kx: the jobs of the Kestrix utilities from the command line");
    // The numbers are written out by hand and have to agree with the Exit enum: exitDone 0,
    // exitNothing 1, exitUsage 2, exitRejects 3, exitFile 4.
    app.footer("Exit codes: 0 done, 1 nothing matched or changed, 2 bad usage or bad input,\n"
               "3 done with rejects (NAME.BAD), 4 a file or lock problem.\n"
               "kx help TOPIC tells more: formulas, dates, csv, exit-codes.");
    app.set_version_flag("--version", std::string("kx ") + KX_VERSION);
    // Exactly one subcommand, or the parse fails. main relies on this when it takes the front of
    // the subcommand list.
    app.require_subcommand(1);
    // Declared so that the parser knows the option; the empty group keeps it out of --help. main
    // takes the value straight from argv, not from a.generate.
    app.add_option("--generate", a.generate, "the man page or a completion script (man, bash, zsh, fish)")
        ->group("");

    CLI::App* c = Command(app, "info", "the layout, record and entry counts, last sort and journal of a database",
                          "  kx info CUST\n  kx info --json data/CUST.HDR");
    Database(c, a);
    Json(c, a);

    c = Command(app, "check", "checks the index against the data and the end-of-data record",
                "  kx check CUST && echo sound\n"
                "Exit 0: sound; 1: findings, one a line on stdout; 2: the header is unreadable.");
    Database(c, a);
    Json(c, a);

    c = Command(app, "new", "creates a database from a layout file and, optionally, CSV records",
                "  kx new CUST --layout customers.lay customers.csv\n"
                "  printf 'Smith,NY\\n' | kx new CUST --layout customers.lay -\n"
                "Layout lines: 'pointer 4' (optional), then NAME,LENGTH,KEYWIDTH,TYPE,DECIMALS[,FORMULA].");
    Database(c, a);
    c->add_option("--layout", a.layout, "the layout file")->required();
    // Not required: without it a.input stays empty, which is how a database with no records to
    // load is asked for.
    c->add_option("CSV", a.input, "the records (- for stdin)");
    c->add_flag("--yes", a.yes, "replace an existing database without asking");

    c = Command(app, "undo", "takes back the last completed change of a database, byte for byte",
                "  kx undo --show CUST\n  kx undo --yes CUST");
    Database(c, a);
    c->add_flag("--show", a.show, "only tell what would be undone");
    c->add_flag("--yes", a.yes, "undo without asking");
    Json(c, a);

    c = Command(app, "query", "the numbers of the records a selection picks, or a formula's value per record",
                "  kx query CUST 'STATE IS NY'\n  kx query --eval --width 12 CUST 'AMOUNT * 2'");
    Database(c, a);
    // Shares a.where with the --where of other subcommands. With --eval the same string is a
    // report formula instead of a selection, so a.eval must be looked at before a.where is
    // compiled.
    c->add_option("FORMULA", a.where, "the formula")->required();
    c->add_flag("--eval", a.eval, "FORMULA is a report formula: RECORD<TAB>TYPE<TAB>NUMBER<TAB>TEXT per record");
    // The range includes both ends, and a bad value is refused during the parse. The default of -1
    // lies outside it, so -1 can only mean that no width was given.
    c->add_option("--width", a.width, "with --eval: the text as a report prints it this wide")
        ->check(CLI::Range(1, 250));
    c->add_option("--today", a.today, "the date of TODAY: MM-DD-YY or MM-DD-YYYY");
    Json(c, a);

    c = Command(app, "sort", "puts the index in the order of up to ten levels, as the Sort Section does",
                "  kx sort CUST --by STATE --by CITY --by AMOUNT:desc\n"
                "  kx sort CUST --by NAME:1-10 --by 0:desc   # ties by record number, the latest first\n"
                "  kx sort CUST --by 0                       # record-number order\n"
                "kx undo takes the sort back.");
    Database(c, a);
    // CLI11 gathers repeated --by options into the vector in command-line order, so the first is
    // the main level: "--by STATE --by CITY" gives STATE, then CITY. Suffixes such as ":desc" are
    // still part of the strings here.
    c->add_option("--by", a.by, "a level, in order (up to 10): FIELD[:FROM-TO][:desc], FIELD a name or number (0 the "
                                "record number), FROM-TO its character positions (text and date fields), desc "
                                "descending")
        ->required();
    Json(c, a);

    c = Command(app, "export", "writes records to a file in one of the export forms",
                "  kx export CUST --format csv -o cust.csv\n"
                "  kx export CUST --format csv --fields NAME,AMOUNT --where 'AMOUNT > 0' | head\n"
                "  kx export CUST --format mailmerge-special --separator ';' --no-quotes -o CUST.MM\n"
                "  kx export CUST --format sqlite -o cust.db && sqlite3 cust.db 'SELECT * FROM CUST'");
    Database(c, a);
    Format(c, a, true);
    Selection(c, a);
    // The "-" for stdout comes from the initial value of Args::output; nothing is set here when
    // the option is missing.
    c->add_option("-o,--output", a.output, "the file to write (- for stdout, the default)");
    c->add_flag("--bom", a.bom, "csv: begin with the UTF-8 byte order mark");
    c->add_option("--table", a.table, "sqlite: the table's name (default: the database's)");
    c->add_flag("--no-headings", a.noHeadings, "dif: no heading tuples");
    // The default is a comma, from Args::separator, so the job can't tell a missing option from an
    // explicit ",".
    c->add_option("--separator", a.separator, "mailmerge-special: the separator character");
    c->add_flag("--no-quotes", a.noQuotes, "mailmerge-special: no quotes around the fields");
    c->add_flag("--lines", a.lines, "mailmerge-special: each field on its own line");
    c->add_flag("--keep-blanks", a.keepBlanks, "mailmerge-special: keep leading and trailing blanks");
    c->add_flag("--yes", a.yes, "replace an existing file without asking");
    Json(c, a);

    c = Command(app, "import", "appends the records of a file to a database",
                "  kx import CUST --format csv new.csv\n"
                "  gzip -dc new.csv.gz | kx import CUST --format csv -\n"
                "  kx import CUST --format sqlite cust.db   # the table CUST, or the file's only table\n"
                "Exit 3: done, with what could not be stored as it stood listed in CUST.BAD.");
    Database(c, a);
    Format(c, a, true);
    c->add_option("FILE", a.input, "the file to read (- for stdin, the default)");
    c->add_option("--separator", a.separator, "mailmerge-special: the separator character");
    // An empty a.table means the option was not given, and the choice of table is then left to the
    // job.
    c->add_option("--table", a.table, "sqlite: the table to read (default: the database's name, or the file's only table)");
    Json(c, a);

    c = Command(app, "clone", "a new database of chosen fields and records",
                "  kx clone CUST NYCUST --where 'STATE IS NY'\n  kx clone CUST NAMES --fields NAME,CITY\n"
                "  kx clone CUST CALLS --fields NAME,PHONE --new 'CALLED ON:8' --new NOTES:60");
    Database(c, a);
    c->add_option("NEWDB", a.second, "the new database's base name")->required();
    Selection(c, a);
    // Each value stays one string with its length, as in "CALLED ON:8". The shell quotes in the
    // example keep the blank inside the name.
    c->add_option("--new", a.newFields, "a new empty text field NAME:LENGTH after the chosen ones (repeatable; "
                  "the name up to 12 letters, digits and blanks, the length 1-250)");
    c->add_flag("--yes", a.yes, "replace an existing database without asking");
    Json(c, a);

    c = Command(app, "report", "prints a saved report format to a file or stdout, as kx-rpt prints it to disk",
                "  kx report CUST CUSTLIST -o cust.txt\n"
                "  kx report CUST SALES --where 'STATE IS NY' --pages 2-3 | less\n"
                "  kx report CUST SALES -o sales.pdf --yes\n"
                "FORMAT is the name of NAME.REP beside the database, or a .REP file.");
    Database(c, a);
    c->add_option("FORMAT", a.report, "the report format")->required();
    c->add_option("-o,--output", a.output, "the file to write (- for stdout, the default); a .pdf name gives a PDF");
    c->add_option("--where", a.where, "a record selection replacing the format's (ALL for every record)");
    c->add_option("--pages", a.pages, "print only pages FROM-TO (TO may be LAST), or one page");
    c->add_flag("--yes", a.yes, "replace an existing file without asking");
    Json(c, a);

    c = Command(app, "dupes", "lists (and deletes) records whose compared fields are alike",
                "  kx dupes CUST --by NAME --by ZIP:5\n"
                "  kx dupes CUST --by NAME --between OLDCUST --delete second --dry-run\n"
                "  kx dupes CUST --by NAME:sound --by BIRTHDATE\n"
                "The list goes to CUST.D1 (CUST.D2 between two databases), as from the menus.");
    Database(c, a);
    c->add_option("--by", a.by, "a field to compare, FIELD[:N] for its first N characters; FIELD=FIELD2[:N] "
                                "pairs it with a field of --between (up to 10); :sound after it compares "
                                "how the words sound (Double Metaphone), in any order of the index")
        ->required();
    c->add_option("--between", a.second, "a second database to compare with");
    // a.deleteWhich is "first", "second" or, without the option, empty; the check runs only on a
    // value that was given.
    c->add_option("--delete", a.deleteWhich, "delete the first or the second record of each pair")
        ->check(CLI::IsMember({"first", "second"}));
    c->add_flag("--compared-only", a.comparedOnly, "list only the compared fields");
    Search(c, a);

    c = Command(app, "replace", "gives fields of the records a selection picks new values from formulas",
                "  kx replace CUST --where 'STATE IS NY' --set STATE='\"NJ\"' --dry-run\n"
                "  kx replace CUST --where ALL --set NAME='RJUST(NAME, 20)'\n"
                "The list goes to CUST.RPL, as from the menus; kx undo takes the run back.");
    Database(c, a);
    // Required here, unlike in Selection, because this job changes records: touching every record
    // has to be asked for by writing ALL, and can't happen by forgetting the option.
    c->add_option("--where", a.where, "the record selection (ALL for every record)")->required();
    // The shell removes the outer single quotes of the example, so STATE='"NJ"' arrives as
    // STATE="NJ" with the double quotes still part of the formula. The order of the vector is the
    // order of the assignments.
    c->add_option("--set", a.set, "FIELD=FORMULA, applied in order, each seeing the ones before (up to 50)")
        ->required();
    Search(c, a);

    c = Command(app, "delete", "marks the records a selection picks deleted",
                "  kx delete CUST --where 'AMOUNT < 0' --dry-run\n"
                "The list goes to CUST.DEL, as from the menus; kx undo takes the run back.");
    Database(c, a);
    // Required for the same reason as in replace: a forgotten selection is a usage error and not a
    // deletion of everything.
    c->add_option("--where", a.where, "the record selection (ALL for every record)")->required();
    Search(c, a);

    c = Command(app, "help", "more about a topic: formulas, dates, csv, exit-codes", "  kx help formulas");
    // HelpTopics supplies the accepted values, so a topic added there is accepted here at once.
    // The help text of the subcommand and the app's footer name the topics by hand.
    c->add_option("TOPIC", a.topic, "the topic")->check(CLI::IsMember(HelpTopics()));
}

}  // namespace kx::cli

// Builds the table, answers --generate, parses, then runs the one job chosen and returns its exit
// code. The table must be built first, since the generators read it as well as the parser.
int main(int argc, char** argv) {
    using namespace kx::cli;
    CLI::App app;
    Args a;
    BuildApp(app, a);
    // --generate needs no subcommand; it is looked for before the parse.
    for (int i = 1; i + 1 < argc; ++i) {
        // The loop stops one short of the end so that argv[i + 1] exists. For "kx --generate man"
        // argc is 3 and i = 1 is tried; a bare "kx --generate" skips the loop and ends as a usage
        // error in the parser.
        if (std::string(argv[i]) != "--generate") continue;
        const std::string kind = argv[i + 1];
        std::string text = kind == "man"    ? ManPage(app)
                           : kind == "bash" ? BashCompletion(app)
                           : kind == "zsh"  ? ZshCompletion(app)
                           : kind == "fish" ? FishCompletion(app)
                                            : "";
        // Empty text stands for an unknown kind, so a generator must not return an empty string
        // for a valid one.
        if (text.empty()) {
            std::fprintf(stderr, "kx: --generate man, bash, zsh or fish\n");
            return exitUsage;
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return exitDone;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version. app.exit prints the help, version or error
        // text and returns 0 for the first two; its other codes are CLI11's own numbers, so they
        // are all turned into 2 to keep to the Exit enum.
        const int rc = app.exit(e);
        return rc == 0 ? exitDone : exitUsage;
    }
    // The name is compared with literals below, so each name given to Command in BuildApp needs a
    // branch here with the same spelling.
    const std::string command = app.get_subcommands().front()->get_name();
    try {
        if (command == "info") return Info(a);
        if (command == "check") return Check(a);
        if (command == "new") return New(a);
        if (command == "undo") return Undo(a);
        if (command == "query") return Query(a);
        if (command == "export") return Export(a);
        if (command == "import") return Import(a);
        if (command == "clone") return Clone(a);
        if (command == "dupes") return Dupes(a);
        if (command == "replace") return Replace(a);
        if (command == "delete") return Delete(a);
        if (command == "report") return Report(a);
        if (command == "sort") return Sort(a);
        if (command == "help") {
            // TOPIC is optional, so an empty string means it was left out. Any other value has
            // already passed the membership check in the table.
            if (a.topic.empty()) {
                std::cout << app.help();
                std::cout << "\nTopics:";
                for (const std::string& t : HelpTopics()) std::cout << " " << t;
                std::cout << "\n";
                return exitDone;
            }
            std::cout << HelpTopic(a.topic);
            return exitDone;
        }
    } catch (const kx::SuiteError& e) {
        // Output already written by the job is pushed out first, so that the message follows it
        // when stdout and stderr go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "kx %s: %s\n", command.c_str(), e.what());
        // Badly formed input counts as bad input, 2; every other SuiteError is reported as a file
        // or lock problem, 4.
        return e.code() == kx::errBadFormat ? exitUsage : exitFile;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kx %s: %s\n", command.c_str(), e.what());
        return exitUsage;
    }
    // Reached only when a subcommand is in the table but has no branch above.
    return exitUsage;
}
