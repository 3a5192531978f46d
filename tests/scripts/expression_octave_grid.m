% Writes reference values of the calculator's built-in functions on a grid of
% arguments, one "name argument value" line each, computed by GNU Octave in
% double precision.
%
% Usage: octave-cli --no-gui --quiet tests/scripts/expression_octave_grid.m \
%          > tests/fixtures/expression/octave_functions.txt
1;

function emit(name, f, xs)
  for x = xs
    printf("%s %.17g %.17g\n", name, x, f(x));
  end
end

grid = -4:0.125:4;
wide = [grid, 5, 7.5, 10, 20, 50, 100, -7.5, -20, -50];
unit = grid(abs(grid) <= 1);
inside = grid(abs(grid) < 1);
positive = [grid(grid > 0), 7.5, 20, 100, 1000, 1e10, 1e-10];
nohalf = grid(abs(grid - fix(grid)) != 0.5);

emit("sin", @sin, wide);
emit("cos", @cos, wide);
emit("tan", @tan, wide);
emit("cot", @cot, grid(grid != 0));
emit("arctan", @atan, wide);
emit("arccos", @acos, unit);
emit("arcsin", @asin, unit);
emit("sinh", @sinh, wide);
emit("cosh", @cosh, wide);
emit("tanh", @tanh, wide);
emit("arccosh", @acosh, [grid(grid >= 1), 7.5, 20, 100]);
emit("arcsinh", @asinh, wide);
emit("arctanh", @atanh, inside);
emit("log10", @log10, positive);
emit("log2", @log2, positive);
emit("ln", @log, positive);
emit("sqrt", @sqrt, [grid(grid >= 0), 7.5, 20, 100, 1e10]);
emit("exp", @exp, [wide, 700]);
emit("fac", @factorial, 0:25);
emit("abs", @abs, grid);
emit("ceil", @ceil, grid);
emit("floor", @floor, grid);
emit("round", @round, nohalf);
emit("frac", @(x) x - fix(x), grid);
