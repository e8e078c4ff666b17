// Object and array literals, members, subscripts and lengths.
var list = [3, 1, 4, 1, 5];
print(list.length, list[0], list[4], list[2] + list[3]);
list[5] = 9;
print(list.length, list[5]);

var nested = [[1, 2], [3, [4, 5]]];
print(nested[1][1][0], nested[0].length);

var point = { x: 2, y: 3, "label": "p" };
point.z = point.x * point.y;
point["w"] = 1;
print(point.x, point.y, point.z, point.w, point.label);

var keys = "";
for (k in point)
    keys += k + ",";
print(keys);

var sum = 0;
for (var i = 0; i < list.length; i++)
    sum += list[i];
print(sum);

var grid = { rows: [ { cells: [1, 2] }, { cells: [3] } ] };
print(grid.rows[0].cells[1], grid.rows.length, grid.rows[1].cells.length);

var empty = {};
print(typeof list, typeof point);
print(list == list);
