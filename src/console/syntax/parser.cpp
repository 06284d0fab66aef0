/*
 * Builds the syntax tree from the token list by recursive descent, with no backtracking. The top
 * loop sorts routine definitions from main-program statements; statements call the expression
 * levels, one method per precedence level, down to names and constants. All methods share one
 * token position, a nesting counter and the compile options in force. A statement leaves its
 * terminator unread, and whoever asked for the statement consumes it. The first error throws
 * SyntaxError, and whether it happened at the end of the input decides if the console asks for
 * more lines.
 */
#include "parser.h"

#include <cctype>
#include <utility>

namespace console {

namespace {

// Nesting beyond this is refused, so that no input can exhaust the stack.
constexpr int kMaxDepth = 200;

// Serves one parse. The token list must not be empty and must finish with End, because peek() and
// next() fall back on the last token.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string file)
      : tokens_(std::move(tokens)), file_(std::move(file)) {}

  Program run() {
    Program program;
    while (true) {
      skipNewlines();
      if (at(TokenKind::End)) break;
      if (isOp("PRO") || isOp("FUNCTION")) {
        program.routines.push_back(routine());
        continue;
      }
      // Parsing goes on after this END, so routines or further main statements may follow it.
      if (isOp("END")) {  // the END of a main program
        next();
        endOfStatement();
        continue;
      }
      // statement() gives null for a declaration, which leaves nothing to run.
      if (StmtPtr s = statement()) program.main.push_back(std::move(s));
      endOfStatement();
    }
    return program;
  }

 private:
  // Counts one level of recursion for as long as it lives. One pair of parentheses costs two
  // levels, expression() and primary(): in x = ((...1...)), 98 pairs reach level 199 and pass,
  // while 99 reach 201 and are refused. A new method that can recurse without passing a guarded
  // one needs its own guard.
  struct DepthGuard {
    explicit DepthGuard(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) parser.fail("Program is too deeply nested");
    }
    ~DepthGuard() { --parser.depth_; }
    Parser& parser;
  };

  // Looking beyond the list gives End again, so loops that skip Newlines by increasing k always
  // stop.
  const Token& peek(std::size_t k = 0) const {
    const std::size_t i = pos_ + k;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool at(TokenKind kind) const { return peek().kind == kind; }
  // Checks the kind as well as the text, so the string 'IF' is not mistaken for the reserved word.
  bool isOp(std::string_view op, std::size_t k = 0) const {
    return peek(k).kind == TokenKind::Operator && peek(k).text == op;
  }
  // The returned reference stays valid while parsing goes on, as tokens_ is not changed after
  // construction; callers rely on this when they hold an operator token while reading its right
  // operand.
  const Token& next() {
    const Token& t = tokens_[pos_];
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
  }
  // Takes position and atEnd from the current token, so it must be called before that token is
  // consumed. A block without its END fails at End and counts as unfinished; "x = " fails at the
  // Newline before End and is a plain error.
  [[noreturn]] void fail(const std::string& message) {
    throw SyntaxError{message, peek().pos, at(TokenKind::End)};
  }
  void expectOp(std::string_view op) {
    if (!isOp(op)) fail("Syntax error: expected " + std::string(op));
    next();
  }
  std::string identifier() {
    if (!at(TokenKind::Identifier)) fail("Syntax error: expected a name");
    return next().text;
  }
  void skipNewlines() {
    while (at(TokenKind::Newline)) next();
  }
  // End is accepted but not consumed, as the callers' loops test for it themselves.
  void endOfStatement() {
    if (at(TokenKind::End)) return;
    if (!at(TokenKind::Newline)) fail("Syntax error");
    next();
  }
  // ELSE counts as an end so that IF a THEN print, x ELSE print, y stops the first argument list
  // there. The ELSE is left for the IF.
  bool statementEnds() const {
    return at(TokenKind::Newline) || at(TokenKind::End) || isOp("ELSE");
  }

  std::shared_ptr<Routine> routine() {
    auto r = std::make_shared<Routine>();
    r->pos = peek().pos;
    r->file = file_;
    r->function = next().text == "FUNCTION";
    r->name = identifier();
    // Drops options set by main-program code before this routine; they are cleared again after END
    // so that none reach the code that follows.
    options_ = {};
    // A method gets SELF as its first parameter, ahead of the declared ones, so positions of the
    // written parameters shift by one.
    if (r->name.find("::") != std::string::npos) r->params.push_back("SELF");
    while (isOp(",")) {
      next();
      std::string name = identifier();
      if (isOp("=")) {
        next();
        // In KEY=var the left name is the one callers use and the right one is the local variable.
        r->keywords.push_back({name, identifier()});
      } else {
        r->params.push_back(name);
      }
    }
    endOfStatement();
    while (true) {
      skipNewlines();
      if (at(TokenKind::End)) fail("Syntax error: END of " + r->name + " is missing");
      if (isOp("PRO") || isOp("FUNCTION")) fail("Syntax error: routine definitions cannot nest");
      if (isOp("END")) {
        next();
        endOfStatement();
        // Copied only at END, so these two options cover the whole routine wherever COMPILE_OPT
        // stands in it. DEFINT32 differs: it acts on the constants read after it.
        r->logicalPredicate = options_.logicalPredicate;
        r->strictArr = options_.strictArr;
        options_ = {};
        return r;
      }
      if (StmtPtr s = statement()) r->body.push_back(std::move(s));
      endOfStatement();
    }
  }

  // After THEN, ELSE or DO: one statement, or BEGIN ... END<kind>.
  Block body(std::string_view endKeyword) {
    // The line break after the body is left to the caller, both for a single statement and after
    // END.
    Block block;
    if (!isOp("BEGIN")) {
      StmtPtr s = statement();
      if (!s) fail("Syntax error: a declaration cannot be the body of a statement");
      block.push_back(std::move(s));
      return block;
    }
    next();
    while (true) {
      skipNewlines();
      if (at(TokenKind::End)) fail("Syntax error: " + std::string(endKeyword) + " is missing");
      if (isOp("END") || isOp(endKeyword)) {
        next();
        return block;
      }
      // Another block's end word means the nesting is wrong. Naming the expected word here gives a
      // clearer message than the failure statement() would report.
      if (isOp("ENDIF") || isOp("ENDELSE") || isOp("ENDWHILE") || isOp("ENDFOR") ||
          isOp("ENDFOREACH") || isOp("ENDREP") || isOp("ENDCASE") || isOp("ENDSWITCH"))
        fail("Syntax error: expected " + std::string(endKeyword));
      if (StmtPtr s = statement()) block.push_back(std::move(s));
      endOfStatement();
    }
  }

  // FORWARD_FUNCTION names (calls are told from subscripts at run time, so it only checks the
  // names) and COMPILE_OPT options, which hold until the routine's END.
  void declaration() {
    const bool compileOpt = next().text == "COMPILE_OPT";
    while (true) {
      // The comma right after FORWARD_FUNCTION is optional; after COMPILE_OPT the option must
      // follow directly.
      if (!compileOpt && isOp(",")) next();
      if (!at(TokenKind::Identifier)) fail("Syntax error: expected a name");
      const std::string name = next().text;
      if (compileOpt) {
        if (name == "IDL2") options_.defint32 = options_.strictArr = true;
        else if (name == "DEFINT32") options_.defint32 = true;
        else if (name == "STRICTARR") options_.strictArr = true;
        else if (name == "LOGICAL_PREDICATE") options_.logicalPredicate = true;
        else if (name != "HIDDEN" && name != "STRICTARRSUBS" &&
                 name != "OBSOLETE" && name != "IDL3" && name != "FLOAT64" && name != "NOSAVE" &&
                 name != "STATIC")
          fail("Unknown COMPILE_OPT option: " + name);
      }
      if (!isOp(",")) return;
      next();
    }
  }

  void skipNewlinesBefore(std::string_view keyword) {
    // Moves only if the keyword really comes after the line breaks; otherwise the position stays,
    // and the Newline can still end the statement.
    std::size_t k = 0;
    while (peek(k).kind == TokenKind::Newline) ++k;
    if (isOp(keyword, k)) pos_ += k;
  }

  // CASE|SWITCH expr OF, then "label: statement" or "ELSE: statement" lines, ENDCASE|ENDSWITCH.
  StmtPtr caseStatement(Position p) {
    const bool isSwitch = next().text == "SWITCH";
    const std::string endKeyword = isSwitch ? "ENDSWITCH" : "ENDCASE";
    auto s = make(isSwitch ? StmtKind::Switch : StmtKind::Case, p);
    s->cond = expression();
    expectOp("OF");
    while (true) {
      skipNewlines();
      if (at(TokenKind::End)) fail("Syntax error: " + endKeyword + " is missing");
      if (isOp(endKeyword) || isOp("END")) {
        next();
        return s;
      }
      // A label that stays null marks ELSE. The label expression stops by itself at ":", since
      // only a "?" that was read before takes a colon.
      CaseItem item;
      if (isOp("ELSE")) next();
      else item.label = expression();
      expectOp(":");
      // A label with nothing after its colon gets an empty body. Passing "END" means that a BEGIN
      // block here closes with plain END only.
      if (!at(TokenKind::Newline)) item.body = body("END");
      s->cases.push_back(std::move(item));
      endOfStatement();
    }
  }

  StmtPtr make(StmtKind kind, Position p) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->pos = p;
    return s;
  }

  // Reads one statement without its terminator; null means a declaration. The order of the tests
  // matters: reserved words first, then names with a special meaning, then procedure calls, and
  // last the forms that need a target read before they can be told apart.
  StmtPtr statement() {
    DepthGuard guard(*this);
    const Position p = peek().pos;
    if (isOp("IF")) {
      next();
      auto s = make(StmtKind::If, p);
      s->cond = expression();
      expectOp("THEN");
      s->body = body("ENDIF");
      // ELSE may follow on the same line or on a later one.
      std::size_t k = 0;
      while (peek(k).kind == TokenKind::Newline) ++k;
      // Looks past the line breaks and moves only when ELSE is there. Without it the breaks stay
      // unread, as the caller needs one to end the IF statement.
      if (isOp("ELSE", k)) {
        pos_ += k;
        next();
        s->elseBody = body("ENDELSE");
      }
      return s;
    }
    if (isOp("CASE") || isOp("SWITCH")) return caseStatement(p);
    if (isOp("COMMON")) {
      next();
      auto s = make(StmtKind::Common, p);
      s->name = identifier();
      while (isOp(",")) {
        next();
        s->variables.push_back(identifier());
      }
      return s;
    }
    if (isOp("REPEAT")) {
      next();
      auto s = make(StmtKind::Repeat, p);
      s->body = body("ENDREP");
      skipNewlinesBefore("UNTIL");
      expectOp("UNTIL");
      s->cond = expression();
      return s;
    }
    if (isOp("FOREACH")) {
      next();
      auto s = make(StmtKind::Foreach, p);
      s->name = identifier();
      expectOp(",");
      s->from = expression();
      if (isOp(",")) {
        next();
        s->indexName = identifier();
      }
      expectOp("DO");
      s->body = body("ENDFOREACH");
      return s;
    }
    if (isOp("WHILE")) {
      next();
      auto s = make(StmtKind::While, p);
      s->cond = expression();
      expectOp("DO");
      s->body = body("ENDWHILE");
      return s;
    }
    if (isOp("FOR")) {
      next();
      auto s = make(StmtKind::For, p);
      s->name = identifier();
      expectOp("=");
      s->from = expression();
      expectOp(",");
      s->to = expression();
      if (isOp(",")) {
        next();
        s->step = expression();
      }
      expectOp("DO");
      s->body = body("ENDFOR");
      return s;
    }
    if (isOp("BREAK") || isOp("CONTINUE")) {
      return make(next().text == "BREAK" ? StmtKind::Break : StmtKind::Continue, p);
    }
    // Not a reserved word, so it is matched as a name; no following token is checked, so RETURN
    // always starts a return statement here.
    if (at(TokenKind::Identifier) && peek().text == "RETURN") {
      next();
      auto s = make(StmtKind::Return, p);
      if (isOp(",")) {
        next();
        s->value = expression();
      }
      return s;
    }
    // Followed by "=", "(" or "[", these words are ordinary names and go on to the tests below.
    if (at(TokenKind::Identifier) && (peek().text == "FORWARD_FUNCTION" || peek().text == "COMPILE_OPT") &&
        !isOp("=", 1) && !isOp("(", 1) && !isOp("[", 1)) {
      declaration();
      return nullptr;  // nothing to run
    }
    // CASE labels do not get here: caseStatement reads them and their colon itself before it asks
    // for a statement.
    if (at(TokenKind::Identifier) && isOp(":", 1)) {
      auto s = make(StmtKind::Label, p);
      s->name = next().text;
      next();
      // A statement may follow on the label's line.
      if (!at(TokenKind::Newline) && !at(TokenKind::End))
        if (StmtPtr rest = statement()) s->body.push_back(std::move(rest));
      return s;
    }
    // Without the comma GOTO is treated like any other name.
    if (at(TokenKind::Identifier) && peek().text == "GOTO" && isOp(",", 1)) {
      next();
      next();
      auto s = make(StmtKind::Goto, p);
      s->name = identifier();
      return s;
    }
    if (isOp("++") || isOp("--")) {
      auto s = make(StmtKind::Evaluate, p);
      s->value = prefix();
      return s;
    }
    // *p = value, (*p)[i] = value, (*p)->method
    if (isOp("*") || isOp("(")) {
      // prefix() stops before "=" and before a "->" whose name has no parenthesis after it. That
      // leaves (*p)->draw, 1 to the test below as a procedure method call.
      ExprPtr target = prefix();
      if (isOp("->")) {
        next();
        auto s = make(StmtKind::MethodCall, p);
        s->object = std::move(target);
        s->name = identifier();
        s->args = procedureArguments();
        return s;
      }
      if (!assignable(*target) || !isAssignment()) fail("Syntax error");
      auto s = make(StmtKind::Assign, p);
      s->name = next().text;
      s->target = std::move(target);
      s->value = expression();
      return s;
    }
    if (!at(TokenKind::Identifier)) fail("Syntax error");
    // NAME alone or NAME, args: a procedure call.
    if (peek(1).kind == TokenKind::Newline || peek(1).kind == TokenKind::End ||
        isOp(",", 1) || isOp("ELSE", 1)) {
      auto s = make(StmtKind::Call, p);
      s->name = next().text;
      s->args = procedureArguments();
      return s;
    }
    ExprPtr target = postfix();
    // i++ has been read completely by postfix(), so the whole expression becomes the statement.
    if (target->kind == ExprKind::Increment) {
      auto s = make(StmtKind::Evaluate, p);
      s->value = std::move(target);
      return s;
    }
    if (isAssignment()) {
      // a[1].b = 2 passes; f(x) = 2 is refused, because name(...) is read as a call.
      if (!assignable(*target)) fail("Syntax error: expression cannot be assigned to");
      auto s = make(StmtKind::Assign, p);
      s->name = next().text;
      s->target = std::move(target);
      s->value = expression();
      return s;
    }
    if (isOp("->")) {
      next();
      auto s = make(StmtKind::MethodCall, p);
      s->object = std::move(target);
      s->name = identifier();
      s->args = procedureArguments();
      return s;
    }
    // o.method, args calls a procedure method.
    if (target->kind == ExprKind::Tag && (statementEnds() || isOp(","))) {
      // Assignments were handled above, so s.tag = 1 never arrives here; only a tag that ends the
      // statement or has a comma after it is a method call.
      auto s = make(StmtKind::MethodCall, p);
      s->object = std::move(target->left);
      s->name = target->name;
      s->args = procedureArguments();
      return s;
    }
    fail("Syntax error");
  }

  // "=" or a compound assignment: += -= *= /= ^= #= ##= <= >= AND= OR= XOR= MOD= EQ= ...
  bool isAssignment() const {
    // As a statement, a <= b is therefore a compound assignment; the comparison is written LE.
    if (peek().kind != TokenKind::Operator) return false;
    const std::string& t = peek().text;
    return t == "=" || (t.size() >= 2 && t.back() == '=' && t != "->");
  }

  // Begins at the comma after the name, or reads nothing if there is none. Anything left before
  // the end of the statement is an error here.
  std::vector<Argument> procedureArguments() {
    std::vector<Argument> args;
    while (isOp(",")) {
      next();
      args.push_back(argument());
    }
    if (!statementEnds()) fail("Syntax error");
    return args;
  }

  // A keyword name: an identifier, or a reserved word used as one (/CONTINUE of MESSAGE).
  bool keywordName(std::size_t k) const {
    // Compound tokens such as "AND=" also begin with a letter, hence the test of the last
    // character.
    const Token& t = peek(k);
    return t.kind == TokenKind::Identifier ||
           (t.kind == TokenKind::Operator && !t.text.empty() && std::isalpha(static_cast<unsigned char>(t.text[0])) &&
            t.text.back() != '=');
  }

  Argument argument() {
    Argument a;
    // No expression can begin with "/", so a slash at this place can only introduce a /KEY
    // argument, whose value stays null.
    if (isOp("/") && keywordName(1)) {
      next();
      a.keyword = next().text;
      return a;
    }
    // "=" is no operator inside expressions, so a name with "=" after it must be a keyword.
    if (keywordName(0) && isOp("=", 1)) {
      a.keyword = next().text;
      next();
    }
    a.value = expression();
    return a;
  }

  std::vector<Argument> parenthesisedArguments() {
    expectOp("(");
    std::vector<Argument> args;
    if (isOp(")")) {
      next();
      return args;
    }
    while (true) {
      args.push_back(argument());
      if (isOp(")")) {
        next();
        return args;
      }
      // A comma must be followed by another argument: f() is accepted, f(1,) is not.
      expectOp(",");
    }
  }

  ExprPtr make(ExprKind kind, Position p) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->pos = p;
    return e;
  }
  ExprPtr binary(std::string op, ExprPtr l, ExprPtr r, Position p) {
    auto e = make(ExprKind::Binary, p);
    e->name = std::move(op);
    e->left = std::move(l);
    e->right = std::move(r);
    return e;
  }

  // IDL's operator levels, lowest first; operators of one level go left to right:
  //   ?: (right to left) | && || | AND OR XOR | EQ NE LT GT LE GE | + - < > and unary - NOT ~ |
  //   * / # ## MOD | ^ | prefix ++ -- | postfix [ ] ( ) -> ++ --
  ExprPtr expression() {
    DepthGuard guard(*this);
    ExprPtr e = logical();
    if (isOp("?")) {
      auto t = make(ExprKind::Ternary, next().pos);
      t->cond = std::move(e);
      // Both branches are full expressions, which makes the operator group to the right: a ? b : c
      // ? d : e is a ? b : (c ? d : e).
      t->left = expression();
      expectOp(":");
      t->right = expression();
      return t;
    }
    return e;
  }
  // Both operators share one level, so a || b && c is (a || b) && c, unlike in C.
  ExprPtr logical() {
    ExprPtr e = bitwise();
    while (isOp("&&") || isOp("||")) {
      const Token& t = next();
      e = binary(t.text, std::move(e), bitwise(), t.pos);
    }
    return e;
  }
  // AND does not bind tighter than OR: a OR b AND c is (a OR b) AND c.
  ExprPtr bitwise() {
    ExprPtr e = relation();
    while (isOp("AND") || isOp("OR") || isOp("XOR")) {
      const Token& t = next();
      e = binary(t.text, std::move(e), relation(), t.pos);
    }
    return e;
  }
  ExprPtr relation() {
    ExprPtr e = additive();
    while (isOp("EQ") || isOp("NE") || isOp("LT") || isOp("GT") || isOp("LE") || isOp("GE")) {
      const Token& t = next();
      e = binary(t.text, std::move(e), additive(), t.pos);
    }
    return e;
  }
  // "<" and ">" are IDL's minimum and maximum, not comparisons, and group with the sums: 5 - 3 > 1
  // is (5 - 3) > 1.
  ExprPtr additive() {
    ExprPtr e = signed_();
    while (isOp("+") || isOp("-") || isOp("<") || isOp(">")) {
      const Token& t = next();
      e = binary(t.text, std::move(e), signed_(), t.pos);
    }
    return e;
  }
  bool atUnary() const { return isOp("-") || isOp("+") || isOp("NOT") || isOp("~"); }
  // Unary - NOT ~ stand at the level of + -, so they take the product that follows.
  ExprPtr signed_() {
    // -a * b becomes -(a * b) and -a ^ 2 becomes -(a ^ 2), while -a + b is (-a) + b, since
    // additive() takes the sum afterwards.
    if (!atUnary()) return multiplicative();
    DepthGuard guard(*this);
    const Token& t = next();
    auto e = make(ExprKind::Unary, t.pos);
    e->name = t.text;
    e->left = signed_();
    return e;
  }
  ExprPtr multiplicative() {
    ExprPtr e = power();
    while (isOp("*") || isOp("/") || isOp("MOD") || isOp("#") || isOp("##")) {
      const Token& t = next();
      // A sign may follow the operator directly, as in 2 * -3; power() alone would fail on it.
      e = binary(t.text, std::move(e), atUnary() ? signed_() : power(), t.pos);
    }
    return e;
  }
  // Groups to the left: 2^3^2 is (2^3)^2, that is 64 and not 512.
  ExprPtr power() {
    ExprPtr e = prefix();
    while (isOp("^")) {
      DepthGuard guard(*this);
      const Position p = next().pos;
      ExprPtr exponent;
      if (atUnary()) {
        exponent = make(ExprKind::Unary, peek().pos);
        exponent->name = next().text;
        // The sign takes only the next prefix operand, so 2^-a * b is (2^(-a)) * b.
        exponent->left = prefix();
      } else {
        exponent = prefix();
      }
      e = binary("^", std::move(e), std::move(exponent), p);
    }
    return e;
  }
  ExprPtr prefix() {
    if (isOp("*")) {
      DepthGuard guard(*this);
      auto e = make(ExprKind::Deref, next().pos);
      // Postfix parts bind tighter than "*": *p[0] dereferences the element p[0], and (*p)[0]
      // indexes what p points to.
      e->left = prefix();
      return e;
    }
    if (isOp("++") || isOp("--")) {
      DepthGuard guard(*this);
      const Token& t = next();
      auto e = make(ExprKind::Increment, t.pos);
      e->name = t.text;
      e->left = prefix();
      return e;
    }
    return postfix();
  }
  ExprPtr postfix() {
    // Each turn wraps what has been read so far in a new node, so a[1].b becomes a Tag whose left
    // is the Index. The forms with "(" are tested before the plain tag, otherwise the parenthesis
    // would be left unread.
    ExprPtr e = primary();
    while (true) {
      if (isOp("[")) {
        DepthGuard guard(*this);
        auto index = make(ExprKind::Index, next().pos);
        index->left = std::move(e);
        while (true) {
          index->subscripts.push_back(subscript());
          if (isOp("]")) break;
          expectOp(",");
        }
        next();
        e = std::move(index);
      } else if (isOp("->") && peek(1).kind == TokenKind::Identifier && isOp("(", 2)) {
        DepthGuard guard(*this);
        auto m = make(ExprKind::Method, next().pos);
        m->left = std::move(e);
        m->name = next().text;
        m->args = parenthesisedArguments();
        e = std::move(m);
      } else if (isOp(".") && peek(1).kind == TokenKind::Identifier && isOp("(", 2)) {
        // o.method(args) calls a function method, as o->method(args) does.
        DepthGuard guard(*this);
        auto m = make(ExprKind::Method, next().pos);
        m->left = std::move(e);
        m->name = next().text;
        m->args = parenthesisedArguments();
        e = std::move(m);
      } else if (isOp(".") && isOp("(", 1)) {
        // s.(i): the tag at position i.
        DepthGuard guard(*this);
        auto tag = make(ExprKind::Tag, next().pos);
        next();
        tag->left = std::move(e);
        // The name stays empty, which is how a tag chosen by position is told from a named one.
        tag->right = expression();
        expectOp(")");
        e = std::move(tag);
      } else if (isOp(".") && peek(1).kind == TokenKind::Identifier) {
        auto tag = make(ExprKind::Tag, next().pos);
        tag->left = std::move(e);
        tag->name = next().text;
        e = std::move(tag);
      } else if ((isOp("++") || isOp("--")) && assignable(*e)) {
        auto inc = make(ExprKind::Increment, peek().pos);
        // "POST" separates i++ from ++i, as both share one node kind. The result is not
        // assignable, so a second ++ is not taken.
        inc->name = "POST" + next().text;
        inc->left = std::move(e);
        e = std::move(inc);
      } else {
        return e;
      }
    }
  }
  bool atSubscriptEnd(std::size_t k) const { return isOp("]", k) || isOp(",", k) || isOp(":", k); }
  Subscript subscript() {
    Subscript sub;
    // A "*" is a whole subscript only when "]", "," or ":" comes next; in a[*p] it is a
    // dereference and goes to expression().
    if (isOp("*") && atSubscriptEnd(1)) {
      next();
      if (!isOp(":")) {
        sub.kind = Subscript::All;
        return sub;
      }
      fail("Syntax error: a range starts with a number, not *");
    }
    sub.first = expression();
    if (!isOp(":")) return sub;
    next();
    sub.kind = Subscript::Range;
    // For i:* only the star is consumed and last stays null, meaning up to the end; the kind Range
    // tells this from a single subscript.
    if (isOp("*") && (isOp("]", 1) || isOp(",", 1) || isOp(":", 1))) next();
    else sub.last = expression();
    if (isOp(":")) {
      next();
      sub.stride = expression();
    }
    return sub;
  }
  // Follows left down to the base, which must be a variable or a dereference: a[1].b qualifies,
  // f(x).b does not.
  static bool assignable(const Expr& e) {
    return e.kind == ExprKind::Variable || e.kind == ExprKind::Deref ||
           ((e.kind == ExprKind::Index || e.kind == ExprKind::Tag) && assignable(*e.left));
  }

  // {tag: value, ...}, {NAME, tag: value, ...}, {NAME}, {NAME, value, ...}, INHERITS PARENT.
  ExprPtr structure() {
    DepthGuard guard(*this);
    auto e = make(ExprKind::Struct, next().pos);
    // A name followed by ":" is the first tag of an unnamed structure; otherwise it is the
    // structure's name, so {x} names a structure and does not hold the variable x.
    if (at(TokenKind::Identifier) && !isOp(":", 1)) e->name = next().text;
    // After a name, even the first field needs a comma before it; without a name the first field
    // has none.
    bool first = e->name.empty();
    while (true) {
      if (isOp("}")) {
        next();
        return e;
      }
      if (!first) expectOp(",");
      first = false;
      if (isOp("INHERITS")) {
        next();
        // Every branch adds one entry to tags and one to elements, as the two lists are matched by
        // index.
        e->tags.push_back(identifier());
        e->elements.push_back(nullptr);
      } else if (keywordName(0) && isOp(":", 1)) {
        e->tags.push_back(next().text);
        next();
        e->elements.push_back(expression());
      } else {
        e->tags.emplace_back();
        e->elements.push_back(expression());
      }
    }
  }

  ExprPtr primary() {
    DepthGuard guard(*this);
    const Token& t = peek();
    if (t.kind == TokenKind::Number) {
      auto e = make(ExprKind::Literal, t.pos);
      const Token& number = next();
      e->literal = number.value;
      // Only an INT without a suffix is widened: under DEFINT32 5 becomes a LONG, while 5S keeps
      // its type.
      if (options_.defint32 && number.plainInteger && number.value.type == Type::Int)
        e->literal = Value::integer(Type::Long, number.value.ints[0]);
      return e;
    }
    if (t.kind == TokenKind::String) {
      auto e = make(ExprKind::Literal, t.pos);
      e->literal = Value::string(next().text);
      return e;
    }
    if (t.kind == TokenKind::Identifier) {
      // x(3) becomes a Call even if x is an array, since the parser does not know which names are
      // variables.
      if (isOp("(", 1)) {
        auto e = make(ExprKind::Call, t.pos);
        e->name = next().text;
        e->args = parenthesisedArguments();
        return e;
      }
      auto e = make(ExprKind::Variable, t.pos);
      e->name = next().text;
      return e;
    }
    if (isOp("(")) {
      next();
      // Parentheses leave no node of their own; they only shape the tree, so (a) is the same
      // variable node as a.
      ExprPtr e = expression();
      expectOp(")");
      return e;
    }
    if (isOp("{")) return structure();
    if (isOp("[")) {
      auto e = make(ExprKind::Array, next().pos);
      if (isOp("]")) {  // [] is !NULL, as in IDL 8
        next();
        return e;
      }
      while (true) {
        e->elements.push_back(expression());
        if (isOp("]")) {
          next();
          return e;
        }
        expectOp(",");
      }
    }
    fail("Syntax error");
  }

  // defint32 is used while constants are read; the other two are only collected here and handed to
  // the Routine.
  struct CompileOptions {
    bool defint32 = false;
    bool logicalPredicate = false;
    bool strictArr = false;
  };

  std::vector<Token> tokens_;
  std::string file_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  CompileOptions options_;
};

}  // namespace

// The whole source is tokenized first, so a lexical error anywhere is reported before any syntax
// error.
Program parseProgram(std::string_view source, const std::string& file) {
  return Parser(tokenize(source), file).run();
}

// Parses the text and discards the tree. "FOR i = 0, 2 DO BEGIN" meets End inside the block and
// gives true; "x = )" fails earlier and gives false, as does complete text. Exceptions other than
// SyntaxError pass through.
bool isUnfinished(const std::string& text) {
  try {
    parseProgram(text, "");
  } catch (const SyntaxError& e) {
    return e.atEnd;
  }
  return false;
}

}  // namespace console
