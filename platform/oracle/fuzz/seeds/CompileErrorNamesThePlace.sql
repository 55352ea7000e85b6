BEGIN
  put('x')
END;