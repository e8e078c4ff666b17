var fine = 1;
print("before");
undeclared = 2;
print("after");
