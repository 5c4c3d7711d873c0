; Runner: one instruction that copies itself to the next word and then runs
; the copy, so it moves on through the core by one word in each of its turns,
; for ever. It kills nothing: a program that it runs over executes the copies
; and becomes a runner too. But it is hard to stop: the bomber and the
; scanner, which kill the sitter in every round, do not stop it, and all its
; matches against them end in draws.

runner  MOV 0, 1
