; Factorial: a program for a single run. It computes 6! = 720 by multiplying
; a product by 6, 5, 4, 3, 2 and 1, and hands the product back with RET, so
; that "Zunak factorial" prints "Result is: 720".

n       EQU  6

loop    MUL  count, product      ; product := product * count
        DJN  loop, count         ; count down to 1
        RET  product             ; hand back the product

count   DAT  #0, #n
product DAT  #0, #1
