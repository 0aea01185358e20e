/*
 * Builds a Program from source text by recursive descent over one stream of tokens. ParseProgram
 * scans the source and starts a Parser on the main definition; ParseBlock collects nodes and hands
 * each action to ParseAction, which picks a method by keyword or leaves it to the PipelineParser.
 * Definitions inside the source get a Parser of their own, which shares the tokens and the program
 * but not the variables or loops. The first error ends the parse, and the position of the tokens
 * then gives its line.
 */
#include "lib/tmpl/parser.h"

#include <algorithm>
#include <utility>

#include "lib/text/unicode.h"
#include "lib/tmpl/constant.h"
#include "lib/tmpl/limits.h"
#include "lib/tmpl/pipeline_parser.h"
#include "lib/tmpl/scanner.h"

namespace ostrel::tmpl {
namespace {

using Kind = Token::Kind;

// An empty body is blank too, which ParseDefinition relies on for entries it has just created.
bool IsBlank(const Definition& definition) {
  return std::ranges::all_of(definition.body, [](const Node& node) {
    const auto* text = std::get_if<std::string>(&node.content);
    return text != nullptr && text::TrimSpace(*text).empty();
  });
}

// Parses one definition into a program, and through further parsers those that it holds.
class Parser {
 public:
  Parser(Tokens& tokens, const Functions& functions, Program& program)
      : tokens_(tokens), functions_(functions), program_(program), pipelines_(tokens, functions) {}

  // A blank definition gives way to another of its name.
  Result<> ParseDefinition(const std::string& name, size_t depth) {
    ASSIGN_OR_RETURN(Block body, ParseBlock(depth));
    Definition definition{.body = std::move(body), .slots = pipelines_.Slots()};
    // operator[] adds an empty definition for a new name, so a first definition takes the same
    // path as one that replaces a blank. If the known one has content, a blank newcomer is dropped
    // and any other is an error. Inner definitions are stored before the one that holds them,
    // since that is stored only when its body ends.
    if (Definition& known = program_.definitions[name]; IsBlank(known)) {
      known = std::move(definition);
    } else if (!IsBlank(definition)) {
      return Errorf("multiple definition of template {}", text::Quote(name));
    }
    return {};
  }

 private:
  // Stops behind the "{{" of an "else" or "end", or at the end of the source.
  Result<Block> ParseBlock(size_t depth) {
    RETURN_IF_ERROR(CheckNesting(depth));
    // Named so that it lasts as long as the block; a temporary would be destroyed at once.
    const auto scope = pipelines_.OpenScope();
    Block block;
    while (tokens_.Peek().kind != Kind::kEnd) {
      const Token& token = tokens_.Take();
      if (token.kind == Kind::kText) {
        // The word itself is left for the caller, which decides whether an "else" or "end" fits.
        // At depth 0 none does, and ParseProgram reports it.
        block.push_back({token.line, std::string(token.text)});
      } else if (tokens_.Peek().Is("else") || tokens_.Peek().Is("end")) {
        break;
      } else if (depth == 0 && tokens_.Accept("define")) {
        RETURN_IF_ERROR(ParseDefine());
      } else {
        ASSIGN_OR_RETURN(Node::Content content, ParseAction(depth));
        block.push_back({token.line, std::move(content)});
      }
    }
    return block;
  }

  Result<Node::Content> ParseAction(size_t depth) {
    const Token& word = tokens_.Peek();
    if (word.Is("if") || word.Is("with")) {
      return ParseChoice(depth);
    }
    if (word.Is("range")) {
      return ParseRange(depth);
    }
    if (word.Is("break") || word.Is("continue")) {
      return ParseJump();
    }
    if (word.Is("template") || word.Is("block")) {
      return ParseTemplateCall(depth);
    }
    if (word.Is("define")) {
      return tokens_.Unexpected();
    }
    return pipelines_.Parse(depth);
  }

  Result<Node::Content> ParseChoice(size_t depth) {
    // Spans all branches, so that a variable declared in a condition can be used in the later ones
    // and in the else.
    const auto scope = pipelines_.OpenScope();
    Choice choice{.sets_dot = tokens_.Take().Is("with")};
    do {
      Branch& branch = choice.branches.emplace_back();
      ASSIGN_OR_RETURN(branch.pipeline, pipelines_.Parse(depth));
      // An "else if" adds a branch to the same choice, so a long chain is no deeper than a single
      // "if" and needs one "end". Peeking ahead first leaves a plain "else" for ParseElseAndEnd.
      ASSIGN_OR_RETURN(branch.body, ParseBlock(depth + 1));
    } while (!choice.sets_dot && tokens_.Peek(1).Is("if") && tokens_.Accept("else") &&
             tokens_.Accept("if"));
    ASSIGN_OR_RETURN(choice.otherwise, ParseElseAndEnd(depth));
    return choice;
  }

  Result<Node::Content> ParseRange(size_t depth) {
    const auto scope = pipelines_.OpenScope();
    tokens_.Take();
    Range range;
    ASSIGN_OR_RETURN(range.loop.pipeline, pipelines_.Parse(depth, "}}", 2));
    // Raised for the body alone: a break in the else branch belongs to an outer loop, and is
    // refused if there is none.
    ++loops_;
    ASSIGN_OR_RETURN(range.loop.body, ParseBlock(depth + 1));
    --loops_;
    ASSIGN_OR_RETURN(range.otherwise, ParseElseAndEnd(depth));
    return range;
  }

  Result<Block> ParseElseAndEnd(size_t depth) {
    Block otherwise;
    if (tokens_.Accept("else")) {
      RETURN_IF_ERROR(tokens_.Expect("}}"));
      ASSIGN_OR_RETURN(otherwise, ParseBlock(depth + 1));
    }
    RETURN_IF_ERROR(ParseEnd());
    return otherwise;
  }

  Result<> ParseEnd() {
    // ParseBlock has taken the "{{" already. If it stopped at the end of the source instead, this
    // fails and so reports the unclosed block.
    RETURN_IF_ERROR(tokens_.Expect("end"));
    return tokens_.Expect("}}");
  }

  Result<Node::Content> ParseJump() {
    const Token& word = tokens_.Take();
    if (loops_ == 0) {
      return Errorf("{} outside range", word.text);
    }
    RETURN_IF_ERROR(tokens_.Expect("}}"));
    return word.Is("break") ? Flow::kBreak : Flow::kContinue;
  }

  // "block" defines a template and calls it.
  Result<Node::Content> ParseTemplateCall(size_t depth) {
    const bool defines = tokens_.Take().Is("block");
    TemplateCall call;
    ASSIGN_OR_RETURN(call.name, ParseName());
    // Data is optional for "template" but required for "block".
    if (defines || !tokens_.Accept("}}")) {
      ASSIGN_OR_RETURN(call.data, pipelines_.Parse(depth));
    }
    if (defines) {
      RETURN_IF_ERROR(ParseInnerDefinition(call.name, depth + 1));
    }
    return call;
  }

  Result<> ParseDefine() {
    ASSIGN_OR_RETURN(const std::string name, ParseName());
    RETURN_IF_ERROR(tokens_.Expect("}}"));
    return ParseInnerDefinition(name, 1);
  }

  Result<> ParseInnerDefinition(const std::string& name, size_t depth) {
    // The new parser starts with no loops and no variables of the outer one, in step with the
    // fresh Evaluator of each call. So a break in a "block" inside a range is refused.
    RETURN_IF_ERROR(Parser(tokens_, functions_, program_).ParseDefinition(name, depth));
    return ParseEnd();
  }

  Result<std::string> ParseName() {
    // Lets only a quoted text through, since the result is dereferenced as a string below; a
    // character constant would be an integer.
    if (tokens_.Peek().text.find_first_of("\"`") != 0) {
      return tokens_.Unexpected();
    }
    ASSIGN_OR_RETURN(const any::Value name, ParseConstant(tokens_.Take().text));
    return *name.As<std::string>();
  }

  Tokens& tokens_;
  const Functions& functions_;
  Program& program_;
  PipelineParser pipelines_;
  size_t loops_ = 0;  // Around the current position.
};

}  // namespace

Result<Program> ParseProgram(std::string_view name, std::string_view source,
                             const Functions& functions) {
  if (source.size() > kMaxSourceSize) {
    return Errorf("1: source is longer than {} bytes", kMaxSourceSize);
  }
  ASSIGN_OR_RETURN(Tokens tokens, Tokens::Scan(source));
  Program program{.name = std::string(name)};
  // The main body is stored under the program's own name, so it can call itself, and a "define" of
  // that name clashes with it unless one of the two is blank.
  Result<> parsed = Parser(tokens, functions, program).ParseDefinition(program.name, 0);
  // Tokens are left over if the main block stopped at a stray "else" or "end".
  if (parsed && tokens.Peek().kind != Kind::kEnd) {
    parsed = tokens.Unexpected();
  }
  if (!parsed) {
    return Errorf("{}: {}", tokens.Peek().line, parsed.error());
  }
  return program;
}

}  // namespace ostrel::tmpl
